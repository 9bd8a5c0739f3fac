/*
 * Turns a unit's static descriptors into KivAttr entries and tells the introspection target of
 * them. Unit::load first runs Unit::describe, which does its work once and only while the service
 * is enabled, then creates the types the unit names. Description makes the type objects, then
 * walks the types, opening and closing namespaces between them and handing each entry to its type
 * before the target. Entries are built from the facts that factsOf and flagsOf derive from an
 * attribute. Platform types go through enterPlatformType instead, which fills in the entries and
 * reports nothing.
 */
#include <Kiv/reflection/Builtin.h>
#include <Kiv/reflection/Describe.h>
#include <Kiv/reflection/Introspection.h>
#include <Kiv/reflection/Registration.h>

#include <algorithm>

namespace Kiv {
namespace {

using Flags = KivAttr::AttrFlags;
using Facts = KivAttr::Facts;

TypeDescriptor const* const boolType = &Builtin<bool>::kivDescriptor;
// Takes the place of the value type for functions that answer nothing.
TypeDescriptor const* const noResult = &Builtin<void*>::kivDescriptor;

constexpr U32 flagIf(bool condition, U32 flag) { return condition ? flag : 0; }

// An input counts as stored even when it has no storage object.
bool isStored(Attribute const& attribute) {
  return attribute.storage || attribute.kind == AttributeKind::input;
}

// Packs what the descriptor says into the two words of flags. For example, a settable scalar with
// storage in a logged entity gets data, settable, notifying and stored in the first word, and
// visible and logged in the second.
Flags flagsOf(Attribute const& attribute) {
  using enum AttributeKind;
  AttributeKind const kind = attribute.kind;
  bool const inValue = attribute.owner->kind == TypeKind::value;
  bool const settable = attribute.isSettable;
  // Only entities notify. A settable member of a value type is marked settableInPlace below
  // instead.
  bool const notifying = settable && attribute.owner->kind == TypeKind::entity;
  bool const isFunction = kind == function;
  // A function of an entity that takes nothing and answers nothing works on the entity in place.
  bool const inPlace = isFunction && attribute.owner->kind == TypeKind::entity &&
                       attribute.parameters.empty() && !attribute.value;

  // The reference test reads attribute.value only for non-functions, since a function may have
  // none. Any other kind of attribute must have a value type.
  U32 const first =
      Flags::readable | Flags::reflective | flagIf(!isFunction || inPlace, Flags::data) |
      flagIf(settable, Flags::settable) |
      flagIf((settable && inValue) || inPlace, Flags::settableInPlace) |
      flagIf(attribute.isParameter, Flags::parameter) | flagIf(notifying, Flags::notifying) |
      flagIf(isStored(attribute), Flags::stored) |
      flagIf(attribute.isCollection(), Flags::collection) | flagIf(kind == queue, Flags::queue) |
      flagIf(!isFunction && attribute.value->isReference(), Flags::reference);
  // A constant is both constant and immutable; a scalar without a setter is only immutable.
  U32 const second = Flags::visible | flagIf(kind == constant, Flags::constant | Flags::immutable) |
                     flagIf(kind == scalar && !settable, Flags::immutable) |
                     flagIf(notifying && attribute.owner->isLogged, Flags::logged) |
                     flagIf(attribute.ownsElements(), Flags::instantiating);
  return {first, second};
}

// For an attribute that owns its elements, the parameters are those of the element type's
// constructor, because they are what a caller must supply to create an element. Other attributes
// report their own parameters.
Facts factsOf(Attribute const& attribute) {
  bool const isFunction = attribute.kind == AttributeKind::function;
  TypeDescriptor const* const valueType = attribute.value ? attribute.value->descriptor : noResult;
  return {
      .name = attribute.name,
      .id = attribute.id,
      .valueType = valueType,
      .indexType = attribute.key ? attribute.key->descriptor : nullptr,
      .keyName = attribute.keyName,
      .parameters = attribute.ownsElements() ? valueType->parameters : attribute.parameters,
      .flags = flagsOf(attribute),
      .introspectionFlags = flagIf(isStored(attribute), KivAttr::hasStorage) |
                            flagIf(isFunction, KivAttr::isFunction) |
                            flagIf(!attribute.keyName.empty(), KivAttr::hasKeyField) |
                            flagIf(attribute.isDefaultCollection, KivAttr::isDefaultCollection),
  };
}

/// A function of the framework that switches a machine.
Facts switchFacts(char const* name, Parameter const& parameter) {
  // The facts refer to the parameter by address, so it must outlive the entry made from them. The
  // two constants below have static lifetime for that reason.
  return {.name = name,
          .valueType = noResult,
          .parameters = {&parameter, 1},
          .flags = {Flags::readable, Flags::visible},
          .introspectionFlags = KivAttr::isFunction};
}

constexpr Parameter activeParameter{"hasNotificationActiveIs", "bool", &dataTypeOf<bool>};
constexpr Parameter zombieParameter{"on", "bool", &dataTypeOf<bool>};

/// The namespaces around a type, outermost first.
std::vector<std::string_view> nameSpacesOf(TypeDescriptor const& type) {
  std::vector<std::string_view> names;
  // For "A::B::C" this yields "A" and "B"; the last part is the type itself and is left out. The
  // results are views into the descriptor's name, not copies.
  std::string_view rest = type.fullName;
  for (auto end = rest.find("::"); end != rest.npos; end = rest.find("::")) {
    names.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  return names;
}

/// Creates the type objects of a unit that is being registered, in the order of their names.
void createTypes(std::span<TypeDescriptor const* const> declared) {
  // Adds the types nested directly in the declared ones. Those nested deeper get their objects
  // when the description reaches them.
  std::vector<TypeDescriptor const*> types(declared.begin(), declared.end());
  for (TypeDescriptor const* const outer : declared) {
    for (NestedType const& nested : outer->nested) types.push_back(nested.type);
  }
  std::sort(types.begin(), types.end(), [](auto a, auto b) { return a->fullName < b->fullName; });
  for (TypeDescriptor const* const type : types) type->type();
}

// One walk over a unit. It remembers the open namespaces from one type to the next, so that
// neighbours in the same namespace share one scope.
class Description {
 public:
  explicit Description(Ptr<IntrospectionTarget> target) : target_(std::move(target)) {}

  void describe(Unit const& unit) {
    // All objects are made before the walk, so their order follows the names and not the order of
    // description.
    createTypes(unit.types);
    for (TypeDescriptor const* const type : unit.types) {
      enter(nameSpacesOf(*type));
      describe(*type);
    }
    // Closes the namespaces that the last type left open.
    enter({});
  }

 private:
  /// Closes and opens namespaces until just these are open.
  void enter(std::vector<std::string_view> const& names) {
    // Keeps the common outer part. Going from A::B to A::C closes one scope and opens C; going
    // from A::B to A::B does nothing.
    auto const common = std::mismatch(open_.begin(), open_.end(), names.begin(), names.end());
    for (auto left = common.first; left != open_.end(); ++left) target_->onScopeExit();
    for (auto name = common.second; name != names.end(); ++name) target_->onNameSpace(*name);
    open_ = names;
  }

  // Reports one type between onType and onScopeExit. The order of the steps is the order in which
  // both the target and attributeQ receive the entries: inherited, literals, framework entries,
  // own attributes, key, switches.
  void describe(TypeDescriptor const& descriptor) {
    KivType& type = *descriptor.type();
    bool const isMachine = descriptor.kind == TypeKind::machine;
    target_->onType(type, type.baseType());
    if (KivType const* const base = type.baseType()) {
      // Each inherited entry is made anew for this type from the base's facts. Only entries the
      // base already has are copied, so a base must have received its own before its derived types
      // are described.
      for (Ptr<KivAttr> const& inherited : base->attributeQ()) declare(type, inherited->facts());
    }
    for (Literal const& literal : descriptor.literals) {
      declare(type, {.name = literal.name,
                     .id = literal.number,
                     .valueType = &descriptor,
                     .flags = {Flags::readable | Flags::reflective,
                               Flags::visible | Flags::literal | Flags::immutable}});
    }
    // An enumeration's value is itself, as its handles say. It is not described as an attribute.
    if (descriptor.kind == TypeKind::enumeration) {
      // Set directly and not through declare, so it is neither in attributeQ nor announced to the
      // target.
      type.valAttrIs(make<KivAttr>(
          type,
          Facts{.name = enumerationValueName,
                .id = enumerationValueId,
                .valueType = &descriptor,
                .flags = {Flags::readable | Flags::reflective | Flags::data, Flags::visible}}));
    }
    describeNested(descriptor, 0);
    if (descriptor.isLogged) declareMarker(type);
    if (isMachine) declareActivity(type);
    for (std::size_t index = 0; index < descriptor.attributes.size(); ++index) {
      Attribute const& attribute = descriptor.attributes[index];
      if (!attribute.isHidden()) declare(type, factsOf(attribute));
      // Runs for hidden attributes too, because nested positions count every attribute of the
      // descriptor.
      describeNested(descriptor, index + 1);
    }
    if (descriptor.key) {
      declare(type, {.name = keyAttributeName,
                     .valueType = descriptor.key->descriptor,
                     .flags = {Flags::readable | Flags::data, Flags::visible}});
    }
    if (isMachine) {
      declare(type, switchFacts("hasNotificationActiveIs", activeParameter));
      declare(type, switchFacts("kivDoZombieReactors", zombieParameter));
    }
    // Closes the scope that onType opened. Nested types have closed theirs by now.
    target_->onScopeExit();
  }

  // Position 0 stands before the first attribute, and position n directly after the nth. With
  // three attributes, the positions asked for are 0 to 3, and a nested type with any other
  // position would not be described.
  void describeNested(TypeDescriptor const& outer, std::size_t position) {
    for (NestedType const& nested : outer.nested) {
      if (nested.position == position) describe(*nested.type);
    }
  }

  void declareMarker(KivType& type) {
    declare(type,
            {.name = attrLogMarkerName,
             .id = attrLogMarkerId,
             .valueType = boolType,
             .flags = {Flags::readable | Flags::framework | Flags::reflective, Flags::visible},
             .introspectionFlags = KivAttr::isFunction});
  }

  void declareActivity(KivType& type) {
    declare(type,
            {.name = "kivFwkActivity",
             .valueType = &ActivityConfig::kivDescriptor,
             .flags = {Flags::readable | Flags::settable | Flags::settableInPlace |
                           Flags::parameter | Flags::stored | Flags::framework | Flags::reference,
                       Flags::visible},
             .introspectionFlags = KivAttr::hasStorage});
  }

  // Every entry that the target is told of passes through here.
  void declare(KivType& type, Facts facts) {
    Ptr<KivAttr> const entry = make<KivAttr>(type, std::move(facts));
    // Asking for a type of a unit that is not loaded yet describes that unit here, nested.
    entry->keyType();
    entry->type();
    // The entry joins its type before the announcement, so a target that looks at the type from
    // onAttr already finds it there.
    type.attributeQEnq(entry);
    target_->onAttr(*entry);
  }

  Ptr<IntrospectionTarget> target_;
  std::vector<std::string_view> open_;
};

}  // namespace

// Works from attributes(), which already contains the inherited ones, so nothing is copied from
// the base's entries. Call it once for a type: a second call would append the same entries again.
void enterPlatformType(KivType& type) {
  for (Attribute const* const attribute : type.attributes()) {
    type.attributeQEnq(make<KivAttr>(type, factsOf(*attribute)));
  }
}

void Unit::describe() const {
  if (described || isPlatform) return;
  Ptr<IntrospectionReactor> const service = IntrospectionReactor::global();
  // With the service off, described stays false, so a later call can still describe the unit.
  if (!service->enabled()) return;
  // Set before the walk, because declaring an entry can load other units. If one of them leads
  // back here, the call returns at once instead of describing this unit again.
  described = true;
  Description(service->target()).describe(*this);
}

void Unit::load() const {
  describe();
  // In the order of naming, those that the description has not made.
  for (TypeDescriptor const* const type : named) type->type();
}

}  // namespace Kiv
