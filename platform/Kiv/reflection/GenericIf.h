// A reflective handle: it reads, writes, walks and calls attributes by id, whatever the type.
//
// Arguments and results are handles too. A write goes through the typed mutator, after every check,
// so a refused operation has changed nothing. What a handle returns is read-only if the handle is,
// and so is every entity that an attribute refers to as constant.
#pragma once

#include <Kiv/Datum.h>
#include <Kiv/Notifiee.h>

#include <vector>

namespace Kiv {

class GenericIf : public PtrInterface::NotifieeConst {
 public:
  struct AttributeOp {
    enum OpId : U32 {
      get = 0,  ///< Also calls a function, whose argument list is the index.
      count = 1,
      version = 2,
      has = 3,
      equals = 100,  ///< On attribute 0 of a value; the index is the other value.
      // From here on, operations modify.
      set = 128,  ///< Also creates an owned element, whose argument list is the value.
      del = 129,
      enqueue = 130,
      dequeue = 131,
    };

    AttributeOp(AttributeId attribute, U32 operation)
        : id(attribute), op(static_cast<OpId>(operation)) {}
    bool modifies() const { return op >= set; }

    AttributeId id;
    OpId op;
  };

  /// An argument list, and the handle of one.
  struct List : std::vector<Ptr<GenericIf>> {
    using vector::vector;
    static TypeDescriptor const kivDescriptor;
    static KivType* _fwkType() { return kivDescriptor.type(); }
  };
  class List_;

  /// A place in a collection. It keeps the handle and its object alive, and is moved by the handle.
  class AttributeIteratorConst {
   public:
    AttributeIteratorConst(AttributeIteratorConst const& other);
    AttributeIteratorConst(AttributeIteratorConst&&) = default;
    AttributeIteratorConst& operator=(AttributeIteratorConst&&) = default;
    AttributeId attributeId() const { return attribute_->id; }

   private:
    friend class GenericIf;
    AttributeIteratorConst() = default;

    Ptr<GenericIf const> handle_;
    Ptr<PtrInterface const> object_;
    Attribute const* attribute_ = nullptr;
    mutable std::unique_ptr<Cursor> cursor_;
  };

  // The text of each exception is the name of what it is about.
  struct Error : Exception {
    using Exception::Exception;
  };
  struct ConstException : Error {
    using Error::Error;
  };
  struct TypeException : Error {
    using Error::Error;
  };
  struct BadIndexAttrException : Error {
    using Error::Error;
  };
  struct UnknownAttrException : Error {
    using Error::Error;
  };
  struct UnknownArgException : Error {
    using Error::Error;
  };
  struct OpNotSupportedException : Error {
    OpNotSupportedException(std::string_view attribute, U32 refused)
        : Error(attribute), op(refused) {}
    U32 op;
  };
  [[noreturn]] static void throwConstException(std::string_view text);
  [[noreturn]] static void throwTypeException(std::string_view name);
  [[noreturn]] static void throwBadIndexAttrException(std::string_view attribute);
  [[noreturn]] static void throwUnknownAttrException(std::string_view name);
  [[noreturn]] static void throwUnknownArgException(std::string_view callee);
  [[noreturn]] static void throwOpNotSupportedException(std::string_view attribute, U32 op);

  KivType* type() const { return type_; }
  bool readOnly() const { return readOnly_; }
  /// The address of the value or the object (null if it holds none), provided that it is a
  /// `wanted`. Otherwise the type exception, with the name of the handle's own type.
  void* voidPtrIs(Ptr<KivType const> const& wanted) const;
  virtual String8 strRep() const = 0;
  /// Another handle of the same object, or of a copy of the value.
  Ptr<GenericIf> clone();
  Ptr<GenericIf const> clone() const { return const_cast<GenericIf*>(this)->clone(); }

  /// Raises the unknown-attribute exception for a name that the type does not have.
  AttributeId attributeId(String8 const& name) const;
  String8 attributeString(AttributeId id) const;
  /// The result, or null if the operation has none or found no entity.
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                             Ptr<GenericIf> const& value);

  AttributeIteratorConst attributeIteratorConst(AttributeId id) const;
  /// At the end if the key is absent.
  AttributeIteratorConst attributeIteratorKeyConst(AttributeId id,
                                                   Ptr<GenericIf const> const& key) const;
  bool attributeIterator_nonNull(AttributeIteratorConst const& it) const;
  /// Both are null at the end. The key is always read-only.
  Ptr<GenericIf> attributeIterator_iterKey(AttributeIteratorConst const& it) const;
  Ptr<GenericIf> attributeIterator_iterObj(AttributeIteratorConst const& it) const;
  void attributeIterator_iterInc(AttributeIteratorConst const& it) const;
  AttributeIteratorConst attributeIterator_iterClone(AttributeIteratorConst const& it) const;
  /// Ends the iterator. It deletes nothing from the collection.
  void attributeIterator_iterDel(AttributeIteratorConst const& it) const;

  /// Hears of the changes of the handle's entity. The key is null unless one element changed.
  using Watcher = std::function<void(AttributeId id, Ptr<GenericIf const> const& key)>;
  void watcherIs(Watcher watcher) { watcher_ = std::move(watcher); }
  void onAttribute(AttributeId id) override;
  virtual void onAttribute(AttributeId id, Ptr<GenericIf const> const& key);

  /// A handle of a copy of `value`; if that is a reference, of its referent, or null.
  static Ptr<GenericIf> of(DataType const& type, void const* value, bool readOnly);
  /// The elements of `list`, which must be the handle of one.
  static List const& listOf(GenericIf const* list);
  /// What an argument list may give for a reference instead of a handle of its referent.
  enum class NullReferences : U8 {
    refused,
    given,    ///< A null handle.
    leftOut,  ///< A null handle, or nothing, where the list has ended.
  };
  /// Converts a list for `callee`.
  static ArgumentPack unpack(GenericIf const* list, std::span<Parameter const> parameters,
                             std::string_view callee, NullReferences nullReferences);

 protected:
  GenericIf(TypeDescriptor const& type, bool readOnly) : type_(type.type()), readOnly_(readOnly) {}

  /// The value, or the object as a `PtrInterface`. Null if the handle holds none.
  virtual void* address() const = 0;

 private:
  class Operation;
  Ptr<GenericIf> anyAttributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                Ptr<GenericIf> const& value);
  void* addressAs(TypeDescriptor const& wanted) const;
  void* owner() const;
  Attribute const& attribute(AttributeId id) const;
  AttributeIteratorConst iterator(Attribute const& collection, void const* key) const;
  static void convert(GenericIf const* handle, std::string_view name, Datum& result);

  KivType* type_;
  bool readOnly_;
  Watcher watcher_;
};

class GenericIf::List_ final : public GenericIf {
 public:
  explicit List_(List elements)
      : GenericIf(List::kivDescriptor, false), elements_(std::move(elements)) {}
  String8 strRep() const override;

 private:
  void* address() const override { return const_cast<List*>(&elements_); }

  List elements_;
};

}  // namespace Kiv
