#include <Kiv/Entity.h>
#include <Kiv/reflection/Describe.h>
#include <Kiv/reflection/GenericIf.h>

namespace Kiv {
namespace {

using Op = GenericIf::AttributeOp;

/// Passed for a change that concerns no key, so that no caller makes and drops a null reference.
constinit Ptr<GenericIf const> const noKey;

std::string_view keyNameOf(Attribute const& collection) {
  return collection.keyName.empty() ? "kiv_index" : collection.keyName;
}

bool isPlainEntityAttribute(Attribute const& attribute) {
  return attribute.kind == AttributeKind::scalar && attribute.isReplicated() &&
         !attribute.value->isReference();
}

/// The id of a name that is no attribute's: "fwkKey", or one that only the registration knows. Out
/// of line, so that a search that finds an attribute needs no frame.
[[gnu::noinline]] AttributeId registeredId(KivType const& type, String8 const& name) {
  if (type.isEnumType()) {
    if (name.view() == enumerationValueName) return enumerationValueId;
  } else if (name.view() == keyAttributeName && type.keyAttribute()) {
    // The key is known by this name whether or not the type was registered, as by its id.
    return keyAttributeId;
  } else if (Ptr<KivAttr> const entry = type.attr(name)) {
    return entry->id();
  }
  GenericIf::throwUnknownAttrException(name);
}

}  // namespace

/// One operation on one attribute. It keeps its object alive, whatever observers do to the handle.
class GenericIf::Operation {
 public:
  Operation(GenericIf const& handle, Attribute const& attribute, Op::OpId op,
            GenericIf const* index, GenericIf const* value)
      : type_(handle.type()->descriptor()),
        readOnly_(handle.readOnly()),
        owner_(handle.owner()),
        hold_(type_.isCounted() ? static_cast<PtrInterface*>(owner_) : nullptr),
        site_{type_.kind == TypeKind::entity
                  ? static_cast<Entity*>(static_cast<PtrInterface*>(owner_))
                  : nullptr,
              &attribute},
        attribute_(attribute),
        op_(op),
        index_(index),
        value_(value) {}

  Ptr<GenericIf> run() {
    if (attribute_.kind == AttributeKind::function) return call();
    if (attribute_.isCollection()) return onCollection();
    needNoIndex();
    if (op_ == Op::get) return read(nullptr);
    if (attribute_.kind == AttributeKind::ownedChild) {
      if (op_ == Op::set) return create();
      if (op_ == Op::del) return erase(nullptr);
    }
    if (op_ != Op::set || !attribute_.isSettable) unsupported();
    write(nullptr);
    return nullptr;
  }

 private:
  Ptr<GenericIf> onCollection() {
    switch (op_) {
      case Op::get:
        return read(key().data());
      case Op::count:
        return result(storage().size(field()));
      case Op::version:
        return result(storage().version(field()));
      case Op::has:
        return result(attribute_.find(owner_, key().data()) != nullptr);
      case Op::set:
        return addElement();
      case Op::del:
        return erase(key().data());
      case Op::enqueue:
      case Op::dequeue:
        return onQueue();
      default:
        unsupported();
    }
  }

  Ptr<GenericIf> addElement() {
    if (attribute_.keyName.empty()) {
      write(key().data());
      return nullptr;
    }
    needNoIndex();
    if (attribute_.ownsElements()) return create();
    write(nullptr);
    return nullptr;
  }

  Ptr<GenericIf> onQueue() {
    if (attribute_.kind != AttributeKind::queue) unsupported();
    Datum element(*attribute_.value);
    if (op_ == Op::dequeue) {
      storage().dequeue(site_, field(), element.data());
      return result(element);
    }
    convert(value_, attribute_.name, element);
    storage().enqueue(site_, field(), element.data());
    return nullptr;
  }

  Ptr<GenericIf> read(void const* key) {
    if (attribute_.storage) site_.countRead();
    Datum value(*attribute_.value);
    attribute_.load(owner_, key, value.data());
    return result(value);
  }

  void write(void const* key) {
    DataType const& type = *attribute_.value;
    if (type.isReference()) {
      Datum reference(type);
      if (value_) convert(value_, attribute_.name, reference);
      return storage().store(site_, field(), key, reference.data());
    }
    if (!value_) throwTypeException(attribute_.name);
    void const* const value = value_->addressAs(*type.descriptor);
    if (!attribute_.storage) return attribute_.assign(owner_, &value, nullptr);
    if (type_.data->check) checkFieldOfValue(value);
    storage().store(site_, field(), key, value);
  }

  /// A value with a range must stay within it, unless the write changes nothing.
  void checkFieldOfValue(void const* value) const {
    if (attribute_.value->equal(attribute_.find(owner_), value)) return;
    Datum trial(*type_.data, owner_);
    storage().store({}, attribute_.field(trial.data()), nullptr, value);
    type_.data->check(trial.data());
  }

  Ptr<GenericIf> erase(void const* key) {
    Datum removed(*attribute_.value);
    storage().erase(site_, field(), key, removed.data());
    return result(removed);
  }

  Ptr<GenericIf> create() {
    ArgumentPack const arguments =
        unpack(value_, attribute_.value->descriptor->parameters, attribute_.name,
               attribute_.optionalReferences ? NullReferences::leftOut : NullReferences::given);
    Datum element(*attribute_.value);
    storage().create(site_, field(), arguments.addresses(), element.data());
    return result(element);
  }

  Ptr<GenericIf> call() {
    if (op_ != Op::get) unsupported();
    ArgumentPack const arguments =
        unpack(index_, attribute_.parameters, attribute_.name, NullReferences::refused);
    if (!attribute_.value) {
      attribute_.call(owner_, arguments.addresses(), nullptr);
      return nullptr;
    }
    Datum answer(*attribute_.value);
    attribute_.call(owner_, arguments.addresses(), answer.data());
    return result(answer);
  }

  Datum key() const {
    Datum key(*attribute_.key);
    convert(index_, keyNameOf(attribute_), key);
    return key;
  }

  Ptr<GenericIf> result(Datum const& value) const {
    return of(value.type(), value.data(), readOnly_);
  }
  template <class T>
  Ptr<GenericIf> result(T const& value) const {
    return handleOf(value, readOnly_);
  }

  void needNoIndex() const {
    if (index_) throwBadIndexAttrException(attribute_.name);
  }
  [[noreturn]] void unsupported() const { throwOpNotSupportedException(attribute_.name, op_); }
  Storage const& storage() const { return *attribute_.storage; }
  void* field() const { return attribute_.field(owner_); }

  TypeDescriptor const& type_;
  bool readOnly_;
  void* owner_;
  KeepAlive hold_;
  Site site_;
  Attribute const& attribute_;
  Op::OpId op_;
  GenericIf const* index_;
  GenericIf const* value_;
};

void GenericIf::throwConstException(std::string_view text) { throw ConstException(text); }

void GenericIf::throwTypeException(std::string_view name) { throw TypeException(name); }

void GenericIf::throwBadIndexAttrException(std::string_view attribute) {
  throw BadIndexAttrException(attribute);
}

void GenericIf::throwUnknownAttrException(std::string_view name) {
  throw UnknownAttrException(name);
}

void GenericIf::throwUnknownArgException(std::string_view callee) {
  throw UnknownArgException(callee);
}

void GenericIf::throwOpNotSupportedException(std::string_view attribute, U32 op) {
  throw OpNotSupportedException(attribute, op);
}

// Inline, because every reflective write asks both of these.
[[gnu::always_inline]] inline void* GenericIf::addressAs(TypeDescriptor const& wanted) const {
  TypeDescriptor const& own = type_->descriptor();
  if (&own != &wanted && !(own.isCounted() && own.isA(wanted))) throwTypeException(own.name());
  return address();
}

void* GenericIf::voidPtrIs(Ptr<KivType const> const& wanted) const {
  if (!wanted) throwTypeException(type_->name());
  return addressAs(wanted->descriptor());
}

[[gnu::always_inline]] inline void* GenericIf::owner() const {
  void* const held = address();
  if (!held) throwTypeException(type_->name());
  return held;
}

Ptr<GenericIf> GenericIf::clone() { return type_->descriptor().newHandle(address(), readOnly_); }

AttributeId GenericIf::attributeId(String8 const& name) const {
  Attribute const* const found = type_->attribute(name);
  if (found && !found->isHidden()) return found->id;
  return registeredId(*type_, name);
}

String8 GenericIf::attributeString(AttributeId id) const { return type_->attributeString(id); }

Attribute const& GenericIf::attribute(AttributeId id) const {
  // Id 0 is "fwkKey": the key of an entity that a collection owns, which has an id of its own too.
  Attribute const* const found =
      id == keyAttributeId ? type_->keyAttribute() : type_->attribute(id);
  if (!found || found->isHidden()) throwUnknownAttrException(type_->name());
  return *found;
}

Ptr<GenericIf> GenericIf::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                      Ptr<GenericIf> const& value) {
  // The commonest operation needs none of an `Operation`'s preparations.
  Attribute const* const plain = op.op == Op::set ? type_->attribute(op.id) : nullptr;
  if (plain && isPlainEntityAttribute(*plain) && !readOnly_ && !index && value) {
    auto* const object = static_cast<PtrInterface*>(owner());
    plain->storage->store({static_cast<Entity*>(object), plain}, plain->field(object), nullptr,
                          value->addressAs(*plain->value->descriptor));
    return nullptr;
  }
  return anyAttributeOp(op, index, value);
}

Ptr<GenericIf> GenericIf::anyAttributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                         Ptr<GenericIf> const& value) {
  TypeDescriptor const& own = type_->descriptor();
  if (own.kind == TypeKind::enumeration) {
    if (op.id != enumerationValueId) throwUnknownAttrException(own.name());
    return own.newHandle(address(), false);
  }
  if (op.modifies() && readOnly_) throwConstException("attempting to modify a const instance");
  if (op.id == 0 && op.op == Op::equals && own.data && !own.isCounted()) {
    if (!index) throwTypeException("kivOpArg");
    return handleOf(own.data->equal(address(), index->addressAs(own)), readOnly_);
  }
  if (op.id == attrLogMarkerId && own.isLogged) {
    if (op.op != Op::get) throwOpNotSupportedException(attrLogMarkerName, op.op);
    return handleOf(true, readOnly_);
  }
  return Operation(*this, attribute(op.id), op.op, index.ptr(), value.ptr()).run();
}

GenericIf::AttributeIteratorConst::AttributeIteratorConst(AttributeIteratorConst const& other)
    : handle_(other.handle_),
      object_(other.object_),
      attribute_(other.attribute_),
      cursor_(other.cursor_ ? other.cursor_->clone() : nullptr) {}

GenericIf::AttributeIteratorConst GenericIf::iterator(Attribute const& collection,
                                                      void const* key) const {
  if (!collection.isCollection()) throwBadIndexAttrException(collection.name);
  AttributeIteratorConst it;
  it.cursor_ = collection.cursor(owner(), key);
  it.handle_ = this;
  it.object_ = type_->isValue() ? nullptr : static_cast<PtrInterface*>(owner());
  it.attribute_ = &collection;
  return it;
}

GenericIf::AttributeIteratorConst GenericIf::attributeIteratorConst(AttributeId id) const {
  return iterator(attribute(id), nullptr);
}

GenericIf::AttributeIteratorConst GenericIf::attributeIteratorKeyConst(
    AttributeId id, Ptr<GenericIf const> const& key) const {
  Attribute const& collection = attribute(id);
  if (!collection.isCollection()) throwBadIndexAttrException(collection.name);
  if (!key) throwTypeException(keyNameOf(collection));
  return iterator(collection, key->addressAs(*collection.key->descriptor));
}

bool GenericIf::attributeIterator_nonNull(AttributeIteratorConst const& it) const {
  return it.cursor_ && !it.cursor_->atEnd();
}

Ptr<GenericIf> GenericIf::attributeIterator_iterKey(AttributeIteratorConst const& it) const {
  if (!attributeIterator_nonNull(it)) return nullptr;
  return of(*it.attribute_->key, it.cursor_->key(), true);
}

Ptr<GenericIf> GenericIf::attributeIterator_iterObj(AttributeIteratorConst const& it) const {
  if (!attributeIterator_nonNull(it)) return nullptr;
  return of(*it.attribute_->value, it.cursor_->value(), it.handle_->readOnly_);
}

void GenericIf::attributeIterator_iterInc(AttributeIteratorConst const& it) const {
  if (it.cursor_) it.cursor_->advance();
}

GenericIf::AttributeIteratorConst GenericIf::attributeIterator_iterClone(
    AttributeIteratorConst const& it) const {
  return it;
}

void GenericIf::attributeIterator_iterDel(AttributeIteratorConst const& it) const {
  it.cursor_.reset();
}

void GenericIf::onAttribute(AttributeId id) { onAttribute(id, noKey); }

void GenericIf::onAttribute(AttributeId id, Ptr<GenericIf const> const& key) {
  // A copy is called, because the watcher may replace itself or drop the handle.
  if (watcher_) Watcher{watcher_}(id, key);
}

Ptr<GenericIf> GenericIf::of(DataType const& type, void const* value, bool readOnly) {
  if (!type.isReference()) return type.descriptor->newHandle(value, readOnly);
  return KivType::genericIf(type.referent(value), readOnly || type.isConstReference);
}

void GenericIf::convert(GenericIf const* handle, std::string_view name, Datum& result) {
  if (!handle) throwTypeException(name);
  DataType const& type = result.type();
  void* const value = handle->addressAs(*type.descriptor);
  if (type.isReference()) {
    type.refer(result.data(), static_cast<PtrInterface*>(value));
  } else {
    type.assign(result.data(), value);
  }
}

GenericIf::List const& GenericIf::listOf(GenericIf const* list) {
  if (!dynamic_cast<List_ const*>(list)) throwTypeException("Kiv::GenericIf::List_");
  return *static_cast<List const*>(list->address());
}

ArgumentPack GenericIf::unpack(GenericIf const* list, std::span<Parameter const> parameters,
                               std::string_view callee, NullReferences nullReferences) {
  List const& elements = listOf(list);
  ArgumentPack arguments(parameters);
  for (std::size_t index = 0; index < parameters.size(); ++index) {
    Parameter const& parameter = parameters[index];
    // An argument that is left null keeps the pack's default, which is a null reference.
    bool const mayBeNull =
        parameter.type->isReference() && nullReferences != NullReferences::refused;
    if (index >= elements.size()) {
      if (mayBeNull && nullReferences == NullReferences::leftOut) continue;
      throwTypeException(parameter.name);
    }
    if (!elements[index] && mayBeNull) continue;
    convert(elements[index].ptr(), parameter.name, arguments[index]);
  }
  if (elements.size() > parameters.size()) throwUnknownArgException(callee);
  return arguments;
}

constinit TypeDescriptor const GenericIf::List::kivDescriptor = {
    .fullName = "Kiv::GenericIf::List",
    .size = sizeof(List),
    .newHandle = [](void const* list, bool) -> GenericIf* {
      return new List_(list ? *static_cast<List const*>(list) : List());
    },
};

String8 GenericIf::List_::strRep() const {
  std::string text;
  for (Ptr<GenericIf> const& element : elements_) {
    text +=
        concatenate(&element == elements_.data() ? "" : ", ", element ? element->strRep() : "None");
  }
  return concatenate("[", text, "]");
}

}  // namespace Kiv
