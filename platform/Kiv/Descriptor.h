// The tables in which generated code describes a type.
//
// String forms, reflection, registration and the attribute log read these tables and are compiled
// once. All tables are constants, so they can be used before any static initialiser has run.
//
// An `owner` is the address of a value, or an object's address as a `PtrInterface`.
#pragma once

#include <Kiv/String.h>

#include <memory>
#include <span>

namespace Kiv {

/// The addresses of the arguments of a constructor or a function, in order.
using Arguments = void const* const*;

/// A number at a fixed place in a value. It travels in network order, in as many bytes as it takes
/// in memory. A word of other than 2, 4 or 8 bytes travels as its octets lie.
struct FixedWord {
  U32 offset = 0;
  U8 size = 0;
  bool isBool = false;
};

/// How to handle a C++ type that is known only by this table. What it cannot do is null.
struct DataType {
  /// For a reference, the type that it refers to.
  TypeDescriptor const* descriptor = nullptr;
  /// The size in a record's header: that of a bool or an unsigned integer, else 0.
  U8 fixedWireSize = 0;
  bool isEnumeration = false;
  bool isConstReference = false;
  /// The numbers that a type of its own travels as, after which `check` runs. A value made of
  /// fields leaves them to its fields.
  std::span<FixedWord const> fixedWords{};

  void (*construct)(void* storage) = nullptr;
  /// Null if there is nothing to do.
  void (*destroy)(void* value) = nullptr;
  void (*assign)(void* value, void const* from) = nullptr;
  bool (*equal)(void const* a, void const* b) = nullptr;
  U32 (*hash)(void const* key) = nullptr;
  bool (*before)(void const* a, void const* b) = nullptr;
  /// Raises the range exception for a value that may not enter from outside.
  void (*check)(void const* value) = nullptr;

  String8 (*print)(void const* value) = nullptr;
  void (*parse)(String8::IteratorConst& it, String8::IteratorConst end, void* value) = nullptr;
  void (*write)(NboAttrLog::Out& out, void const* value) = nullptr;
  void (*read)(NboAttrLog::In& in, void* value) = nullptr;

  PtrInterface* (*referent)(void const* reference) = nullptr;
  void (*refer)(void* reference, PtrInterface* object) = nullptr;

  bool isReference() const { return referent != nullptr; }
};

/// Who is told of a change. Values and plain objects tell nobody: their entity is null.
struct Site {
  Entity* entity = nullptr;
  Attribute const* attribute = nullptr;

  inline void countRead() const;
  inline void countChange() const;
  inline void notify(void const* key) const;
  /// Tells the typed observers, and no others, of a change of the collection as a whole.
  void notifyImmediate() const;
  /// Counts and notifies. The entity may be gone when this returns.
  inline void changed(void const* key) const;
};

/// A place in a collection that stays valid whatever happens to the collection's elements.
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual bool atEnd() const = 0;
  /// The element that the cursor stands on, even if it has been removed since.
  virtual void const* key() const = 0;
  virtual void const* value() const = 0;
  /// Does nothing at the end.
  virtual void advance() = 0;
  virtual std::unique_ptr<Cursor> clone() const = 0;
};

/// The operations of one kind of stored attribute, on the member `field` that holds it.
/// They are the typed mutators' own. `key` is null for an attribute that is no collection.
class Storage {
 public:
  /// The stored value, or null if the key is absent. Counts no read.
  virtual void const* find(void const* field, void const* key) const = 0;
  virtual void store(Site site, void* field, void const* key, void const* value) const;
  virtual void erase(Site site, void* field, void const* key, void* removed) const;
  /// Removes every owned element.
  virtual void clear(Site site, void* field) const;
  /// Finds or creates an owned element.
  virtual void create(Site site, void* field, Arguments arguments, void* element) const;
  /// The key of a value that carries its own.
  virtual void keyOf(void const* value, void* key) const;
  virtual U32 size(void const* field) const;
  virtual U32 version(void const* field) const;
  /// At the first element, or at `key` (at the end, if that is absent).
  virtual std::unique_ptr<Cursor> cursor(void const* field, void const* key) const;
  virtual void enqueue(Site site, void* field, void const* value) const;
  virtual void dequeue(Site site, void* field, void* removed) const;

 protected:
  ~Storage() = default;
};

struct Parameter {
  std::string_view name;
  /// The type as the definition spells it.
  std::string_view typeName;
  DataType const* type = nullptr;
  /// Where the constructor keeps the argument.
  Attribute const* attribute = nullptr;
};

enum class AttributeKind : U8 {
  scalar,         ///< One stored value or reference.
  constant,       ///< Belongs to the type.
  computed,       ///< Derived from other attributes on every read.
  function,       ///< Called, with arguments.
  input,          ///< The entity that a machine watches.
  ownedChild,     ///< At most one entity, created by its owner.
  queueMetadata,  ///< The indexes of the queue that follows. Only the log and observers see it.
  // The collections:
  valueMap,      ///< Values under a separate key.
  valueSet,      ///< Values keyed by one of their fields.
  referenceSet,  ///< References, keyed by the referent's key.
  ownedSet,      ///< Objects created by their owner.
  queue,         ///< Values under consecutive indexes.
  table,         ///< Values keyed by a field, in shared memory: a `KivDrelk::KivDrelkMap`.
};

struct Attribute {
  AttributeId id = 0;
  std::string_view name{};
  AttributeKind kind = AttributeKind::scalar;
  TypeDescriptor const* owner = nullptr;
  /// That of the owner. An observer of a base type has no handler for a deeper attribute.
  U8 depth = 0;

  bool isParameter = false;
  bool isSettable = false;
  bool isDefaultCollection = false;
  /// The attribute's texts travel in pieces.
  bool inPieces = false;
  /// An argument list that creates an element may end before a reference, which is then null.
  bool optionalReferences = false;

  /// The value, a collection's element, or a function's result (null if it has none).
  DataType const* value = nullptr;
  DataType const* key = nullptr;
  /// The element's attribute that is its key; empty if the key is separate.
  std::string_view keyName{};

  void* (*field)(void* owner) = nullptr;
  Storage const* storage = nullptr;
  /// Reads an attribute that has no storage, or calls a function.
  void (*call)(void* owner, Arguments arguments, void* result) = nullptr;
  /// Writes an attribute that has no storage.
  void (*assign)(void* owner, Arguments arguments, void* unused) = nullptr;
  std::span<Parameter const> parameters{};
  /// Calls a typed observer's handler. Null for an attribute that is never notified.
  void (*handler)(PtrInterface& observer, void const* key) = nullptr;
  /// Calls its `kivImmediate` handler. Only a table has one.
  void (*immediateHandler)(PtrInterface& observer, void const* unused) = nullptr;
  /// Worked out once from the members above, with `handler`, which only the running program
  /// can tell apart from null. Every record of a plain number asks.
  bool plainNumberIfNotified = kind == AttributeKind::scalar && value->fixedWireSize && depth > 0;

  bool isCollection() const { return kind >= AttributeKind::valueMap; }
  bool ownsElements() const {
    return kind == AttributeKind::ownedChild || kind == AttributeKind::ownedSet;
  }
  /// Whether its changes travel, if its entity has an attribute log.
  bool isReplicated() const { return handler && depth > 0; }
  /// A replicated bool or unsigned integer: the commonest kind, and one that nothing can refuse.
  bool isPlainNumber() const { return plainNumberIfNotified && handler; }
  bool isHidden() const { return kind == AttributeKind::queueMetadata; }

  void const* find(void const* of, void const* at = nullptr) const {
    return storage->find(field(const_cast<void*>(of)), at);
  }
  std::unique_ptr<Cursor> cursor(void const* of, void const* at = nullptr) const {
    return storage->cursor(field(const_cast<void*>(of)), at);
  }
  /// Copies the value, stored or not, to `result`. An absent element leaves `result` alone.
  void load(void const* of, void const* at, void* result) const;
  /// Calls `visit` with each object that the attribute owns in `of`.
  void forEachOwned(void const* of, std::function<void(PtrInterface&)> const& visit) const;
};

struct Literal {
  std::string_view name;
  S32 number = 0;
};

/// A type that is declared inside another, in front of the attribute with that index.
struct NestedType {
  TypeDescriptor const* type = nullptr;
  std::size_t position = 0;
};

/// The types of one definition file.
struct Unit {
  /// The outermost types, in the order in which they are registered.
  std::span<TypeDescriptor const* const> types{};
  /// Every type, nested ones included, in the order in which the static initialiser names them.
  std::span<TypeDescriptor const* const> named{};
  /// The platform's types are not described to the introspection service.
  bool isPlatform = false;
  mutable bool described = false;

  /// Describes the unit to the introspection service: once, and only while that is enabled.
  void describe() const;
  /// Creates and names every type object. The unit's static initialiser calls this.
  void load() const;
};

enum class TypeKind : U8 { builtin, enumeration, value, object, machine, entity };

struct TypeDescriptor {
  std::string_view fullName{};
  TypeKind kind = TypeKind::builtin;
  Unit const* unit = nullptr;
  TypeDescriptor const* base = nullptr;
  TypeDescriptor const* encloser = nullptr;
  /// The number of bases below `Entity`, itself included.
  U8 depth = 0;
  U32 size = 0;

  /// The string form is that of the only field.
  bool isBare = false;
  bool isLogged = false;
  /// Can be built from a reflective argument list.
  bool hasFactory = false;
  bool isCreatableInDir = false;
  /// Its constructors end by calling a function of its own, all but the one from the attribute log.
  bool callsWhenConstructed = false;

  /// The value itself, or a counted reference to the object.
  DataType const* data = nullptr;
  /// The type of the key under which a collection owns it, if one does.
  DataType const* key = nullptr;
  /// Its own attributes, without those of its bases.
  std::span<Attribute const> attributes{};
  std::span<Parameter const> parameters{};
  std::span<Literal const> literals{};
  std::span<NestedType const> nested{};

  /// Assigns a new value, or a reference to a new object, to `result`.
  void (*construct)(Arguments arguments, void* result) = nullptr;
  /// A handle of a copy of a value (null gives the default), or of an object (null gives none).
  GenericIf* (*newHandle)(void const* owner, bool readOnly) = nullptr;

  mutable KivType* typeObject = nullptr;

  /// The type object, made on first use and never destroyed.
  KivType* type() const { return typeObject ? typeObject : createType(); }
  /// The last component of the full name.
  std::string_view name() const { return fullName.substr(fullName.rfind(':') + 1); }
  bool isCounted() const { return kind >= TypeKind::object; }
  /// Whether `object` is of this type or of one derived from it.
  bool describes(PtrInterface const* object) const;
  bool isA(TypeDescriptor const& other) const;

 private:
  KivType* createType() const;
};

}  // namespace Kiv
