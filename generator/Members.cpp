/*
 * Writes the C++ text of an attribute's members in a generated class: accessors, stored field and
 * notification handlers. The three public writers share variablesOf, whose map fills the ${...}
 * places of the patterns, and writeAccessors picks the pattern by kind. The pieces meet by name:
 * the field is `${name}_`, and writeStorage uses the alias `${Name}Collection` and the class
 * `Kiv${Name}` that come with the accessors, so within a class the accessors must be written
 * before the storage.
 */
#include "Members.h"

#include "Spelling.h"

namespace Generator {
namespace {

// Where `keyName` appears, the key is read from the element through that accessor. Tables fall to
// the default, so a new collection kind without a case of its own would be spelled as a table.
char const* collectionType(Kind kind) {
  switch (kind) {
    case Kind::valueMap:
      return "Kiv::ValueMap<${Key}, ${Value}>";
    case Kind::sortedMap:
      return "Kiv::SortedValueMap<${Key}, ${Value}>";
    case Kind::valueSet:
      return "Kiv::ValueSet<${Value}, &${Element}::${keyName}>";
    case Kind::referenceSet:
      return "Kiv::ReferenceSet<${Key}, ${Value}::Referent, &${Element}::${keyName}>";
    case Kind::ownedSet:
      return "Kiv::OwnedSet<${Element}>";
    case Kind::queue:
      return "Kiv::Queue<${Value}>";
    default:
      return "KivDrelk::KivDrelkMap<${Value}, &${Element}::${keyName}>";
  }
}

void writeScalar(Writer& out, Attribute const& attribute, Variables const& variables) {
  out.write("${ValueArg} ${name}() const { ${read}return ${name}_; }", variables);
  if (!attribute.isSettable()) return;
  // An entity's setter hands scalarIs its site, which is the object and the attribute; for other
  // owners a plain assignment does.
  out.write(attribute.owner->isEntity()
                ? "void ${name}Is(${ValueArg} value) { Kiv::scalarIs(${site}, ${name}_, value); }"
                : "void ${name}Is(${ValueArg} value) { ${name}_ = value; }",
            variables);
  if (attribute.has("counter")) {
    out.write(
        "${Value} ${name}Inc(${Value} step) { return Kiv::counterInc(${site}, ${name}_, step); }",
        variables);
  }
}

/// How elements get into the collection.
char const* collectionMutators(Kind kind) {
  // Value sets, reference sets and tables take the element with no separate key. An owned set
  // takes the parameters of the element type, and a queue takes an index as its key. Both maps use
  // the default.
  switch (kind) {
    case Kind::valueSet:
    case Kind::table:
      return R"(
void ${name}Is(${ValueArg} value) { ${name}_.is(${site}, value); }
decltype(auto) new${Name}(${ValueArg} value) { return ${name}_.add(value); })";
    case Kind::referenceSet:
      return R"(
void ${name}Is(${ValueArg} entity) { ${name}_.is(${site}, entity); }
auto new${Name}(${ValueArg} entity) { return ${name}_.add(${site}, entity); })";
    case Kind::ownedSet:
      return R"(
${Value} ${name}(${KeyArg} key) { ${read}return ${name}_.get(key); }
Kiv::ValidPtr<${Element}> ${name}Is(${parameters}) {
  return ${name}_.is(${site}, ${arguments});
}
${Value} new${Name}(${parameters}) {
  return ${name}_.add(${site}, ${arguments});
})";
    case Kind::queue:
      return R"(
void ${name}Enq(${ValueArg} value) { ${name}_.enq(${site}, value); }
${Value} ${name}Deq() { return ${name}_.deq(${site}); }
void ${name}Is(${KeyArg} index, ${ValueArg} value) { ${name}_.is(${site}, index, value); }
auto new${Name}(${KeyArg} index, ${ValueArg} value) { return ${name}_.put(index, value); })";
    default:
      return R"(
void ${name}Is(${KeyArg} key, ${ValueArg} value) { ${name}_.is(${site}, key, value); }
auto new${Name}(${KeyArg} key, ${ValueArg} value) { return ${name}_.put(key, value); })";
  }
}

void writeCollection(Writer& out, Attribute const& attribute, Variables const& variables) {
  // A const owner hands out its owned elements as const; the getter for mutable ones is among the
  // mutators.
  out.write(attribute.kind == Kind::ownedSet
                ? "Kiv::Ptr<${Element} const> ${name}(${KeyArg} key) const { ${read}return "
                  "${name}_.get(key); }"
                : "${Value} ${name}(${KeyArg} key) const { ${read}return ${name}_.get(key); }",
            variables);
  out.write(collectionMutators(attribute.kind), variables);
  out.write(R"(
bool ${name}Has(${KeyArg} key) const { return ${name}_.find(key) != nullptr; }
Kiv::U32 ${name}Count() const { return ${name}_.size(); }
${Name}Collection::Iterator ${name}Iterator() const { return ${name}_.iterator(${keptAlive}); }
${Value} ${name}Del(${KeyArg} key) { return ${name}_.del(${site}, key); }
${Value} ${name}Del(${Name}Collection::Iterator const& at) { return ${name}_.del(${site}, at); }
void ${name}DelAll() { ${name}_.delAll(${site}); }
void ${name}Notify(${KeyArg} key) { ${name}_.notify(${site}, key); })",
            variables);
  if (attribute.kind == Kind::table) {
    out.write(R"(
${Name}Collection& ${name}() { return ${name}_; }
${Name}Collection const& ${name}() const { return ${name}_; }
void ${name}Commit(${Value} const* record) { ${name}_.commit(${site}, record); }
void ${name}NotifyCollection() { Kiv::Site${site}.notifyImmediate(); })",
              variables);
  } else if (attribute.kind != Kind::ownedSet) {
    out.write(R"(
using Kiv${Name} = ${Name}Collection::Node;
Kiv::Ptr<Kiv${Name} const> kiv${Name}(${KeyArg} key) const { ${read}return ${name}_.node(key); })",
              variables);
  }
}

void writeInput(Writer& out, Attribute const& attribute, Variables variables) {
  // The source must name an attribute of the input's type, as the result is used without a check.
  // Its key replaces KeyArg, because the reactor overrides the handler written for the watched
  // attribute.
  Attribute const& watched = *attribute.value.type->find(attribute.source);
  variables["Source"] = capitalised(watched.name);
  variables["sourceId"] = std::to_string(watched.id);
  variables["KeyArg"] = spellArgument(watched.key, attribute.owner->nameSpace);
  variables["owner"] = uncapitalised(attribute.owner->name);
  // The reactor's keyed handler stores the key, and kivHandlePendingKey passes a copy of it to
  // `${detail}(key)`; the handler without a key asks for a full rescan. This pattern does not
  // declare the keyed overload, so the owner must get it from another member. An owner can have
  // one input at most, as a second would declare kivInputReactor again.
  out.write(R"(
${Value} ${name}() const { return ${name}_.get(); }
void ${name}Is(${ValueArg} input) { ${name}_.is(*this, input); }
${Value} ${name}Del() { return ${name}_.del(); }
/// The full rescan: `${detail}` for every key.
void ${detail}();

class Kiv${Name} final : public Kiv::Reactor<${Owner}, ${Element}> {
 public:
  Kiv${Name}(Kiv::Ptr<Kiv::ActivityConfig> const& activity, ${ValueArg} input, ${Owner}* owner)
      : Reactor(activity, input, owner, ${sourceId}, &Kiv${Name}::${source}Pending) {}
  void ${owner}Is(${Owner}* owner) { ownerIs(owner); }
  void on${Source}(${KeyArg} key) override { ${source}Key = key; kivOnKey(); }
  void on${Source}() override { kivRescan(); }

 private:
  void kivHandlePendingKey() override { run([key = ${source}Key](auto& owner) { owner.${detail}(key); }); }
  void kivRescan() override { run([](auto& owner) { owner.${detail}(); }); }
};
Kiv::Ptr<Kiv${Name}> new${Name}(${ValueArg} input) {
  return Kiv::make<Kiv${Name}>(kivFwkActivity(), input, this);
}
Kiv::Ptr<NotifieeConst> kivInputReactor() const override { return ${name}_.reactor(); })",
            variables);
}

/// The members of the kinds that need no more than a pattern.
char const* simpleAccessors(Attribute const& attribute) {
  switch (attribute.kind) {
    case Kind::constant:
      // A constant of the category `value` is not constexpr, so its type need not be a literal
      // type.
      return attribute.value.type->category == Category::value
                 ? "static ${Value} ${name}() { return ${initial}; }"
                 : "static constexpr ${Value} ${name}() { return ${initial}; }";
    case Kind::computed:
      // Without a source the function is just declared and needs a definition elsewhere; with one
      // it forwards to a method of what the source returns.
      return attribute.source.empty()
                 ? "${Value} ${name}() const;"
                 : "${Value} ${name}() const { return ${source}().${detail}(); }";
    case Kind::bit:
      // With detail 3 and a source of 10, binary 1010, the bit is (10 >> 3) & 1 = 1. Setting it
      // writes the whole source back through the source's own setter, so the source must be
      // settable.
      return R"(
bool ${name}() const { return (${source}() >> ${detail}) & 1; }
void ${name}Is(bool on) { ${source}Is(Kiv::withBit(${source}(), ${detail}, on)); })";
    case Kind::function:
      return "void ${name}(${parameters});";
    case Kind::control:
      // This uses the field `${source}_` itself, as queueMetadata does, so the source must be
      // stored in the same class.
      return "${Value} ${name}() { return ${source}_.control(); }";
    case Kind::queueMetadata:
      return R"(
Kiv::QueueMetadata ${name}() const { ${read}return ${source}_.metadata(); }
void ${name}Is(Kiv::QueueMetadata const& value) { ${source}_.metadataIs(${site}, value); }
using ${Name} = Kiv::QueueMetadata;)";
    default:
      return R"(
${Value} ${name}() { ${read}return ${name}_.get(); }
Kiv::Ptr<${Element} const> ${name}() const { ${read}return ${name}_.get(); }
Kiv::ValidPtr<${Element}> ${name}Is(${parameters}) { return ${name}_.is(${site}, ${arguments}); }
${Value} new${Name}(${parameters}) { return ${name}_.create(${site}, ${arguments}); }
${Value} ${name}Del() { return ${name}_.del(${site}); })";
  }
}

}  // namespace

Variables variablesOf(Attribute const& attribute) {
  Type const& owner = *attribute.owner;
  std::string const& from = owner.nameSpace;
  bool const owns = attribute.kind == Kind::ownedSet || attribute.kind == Kind::ownedChild;
  // An owning attribute creates its element from arguments, so the parameters are those of the
  // element type and not its own. Its value type must therefore be set.
  auto const& parameters = owns ? attribute.value.type->parameters : attribute.parameters;
  // `site` carries its braces so that it works both as an argument and behind `Kiv::Site`. For an
  // entity's attribute with index 2 it is `{this, &kivAttributes[2]}`, for other owners `{}`.
  Variables variables = {
      {"name", attribute.name},
      {"Name", capitalised(attribute.name)},
      {"id", std::to_string(attribute.id)},
      {"Owner", owner.scopedName()},
      {"keyName", attribute.keyName},
      {"source", attribute.source},
      {"detail", attribute.detail},
      {"initial", attribute.initialCode},
      {"parameters", parameterList(parameters, from)},
      {"arguments", argumentList(parameters)},
      {"read", owner.isEntity() ? "kivCountRead(); " : ""},
      {"keptAlive", owner.isCounted() ? "this" : ""},
      {"site",
       owner.isEntity() ? "{this, &kivAttributes[" + std::to_string(attribute.index) + "]}" : "{}"},
  };
  // Without a value or key type these names stay absent, so a pattern that uses them suits just
  // the attributes that have one.
  if (attribute.value.type) {
    variables["Element"] = spell(*attribute.value.type, from);
    variables["Value"] = spell(attribute.value, from);
    variables["ValueArg"] = spellArgument(attribute.value, from);
  }
  if (attribute.key.type) {
    variables["Key"] = spell(attribute.key, from);
    variables["KeyArg"] = spellArgument(attribute.key, from);
  }
  return variables;
}

void writeAccessors(Writer& out, Attribute const& attribute) {
  Variables const variables = variablesOf(attribute);
  out.blankLine();
  if (attribute.isCollection()) {
    out.write("using ${Name}Collection = " + std::string(collectionType(attribute.kind)) + ";",
              variables);
  }
  out.write(attribute.comment);
  if (attribute.kind == Kind::scalar) return writeScalar(out, attribute, variables);
  if (attribute.kind == Kind::input) return writeInput(out, attribute, variables);
  if (attribute.isCollection()) return writeCollection(out, attribute, variables);
  out.write(simpleAccessors(attribute), variables);
}

void writeStorage(Writer& out, Attribute const& attribute) {
  Variables variables = variablesOf(attribute);
  if (attribute.kind == Kind::scalar) {
    out.write(
        attribute.initial.empty() ? "${Value} ${name}_{};" : "${Value} ${name}_ = ${initial};",
        variables);
  } else if (attribute.kind == Kind::ownedChild) {
    out.write("Kiv::OwnedChild<${Element}> ${name}_;", variables);
  } else if (attribute.kind == Kind::input) {
    out.write("Kiv::WatchedInput<Kiv${Name}> ${name}_;", variables);
  } else if (attribute.kind == Kind::table) {
    // A table gets its site when it is constructed, while the other collections are declared
    // without one.
    out.write("${Name}Collection ${name}_{Kiv::Site${site}};", variables);
  } else if (attribute.isCollection()) {
    out.write("${Name}Collection ${name}_;", variables);
  }
  // The padding directly follows the field, so the order of calls to this function fixes the
  // layout of the class.
  if (attribute.padding) {
    variables["padding"] = std::to_string(attribute.padding);
    out.write("Kiv::Padding<${padding}> ${name}Padding_;", variables);
  }
}

void writeHandlers(Writer& out, Attribute const& attribute) {
  if (!isNotified(attribute)) return;
  // The empty bodies let a notifiee override just what it needs. The signatures must match the
  // cast in the `handler` field that SourceWriter writes under the same isNotified condition. The
  // key and pending fields are what the reactor from writeInput uses for its watched collection.
  out.write(attribute.isCollection() ? R"(
virtual void on${Name}(${KeyArg}) {}
virtual void on${Name}kivImmediate() {}
virtual void on${Name}() {}
${Key} ${name}Key{};
Kiv::U8 ${name}Pending = 0;)"
                                     : "virtual void on${Name}() {}",
            variablesOf(attribute));
}

}  // namespace Generator
