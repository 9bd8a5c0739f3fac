/*
 * Validates one parsed unit and fills in what later stages read: resolved types, owners and
 * indexes of attributes, inherited parameters, keys and the C++ text of defaults. A Checker starts
 * with the framework's and the imports' types in its name table, then takes the unit's own in
 * declaration order, so a name is known only from its declaration on. For a class it settles the
 * base first, then the declarations, the parameters, and last the rules that relate attributes to
 * each other. The first broken rule throws an Error, so each step may rely on the ones before.
 */
#include "Checker.h"

#include "Spelling.h"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>

namespace Generator {
namespace {

using Names = std::set<std::string>;

/// The framework's own types, by the names that a definition uses.
std::deque<Type> const& frameworkTypes() {
  // Built once and kept until the program ends, because Checker stores pointers to the elements. A
  // deque leaves its elements in place while it grows.
  static std::deque<Type> const types = [] {
    std::deque<Type> all;
    auto const add = [&all](std::string const& nameSpace, std::string const& name,
                            std::string const& spelling, Category category = Category::builtin) {
      Type& type = all.emplace_back();
      type.category = category;
      type.nameSpace = nameSpace;
      type.name = name;
      type.spelling = spelling;
    };
    for (char const* const name : {"bool", "double"}) add("", name, name);
    for (std::string const name : {"U8", "U16", "U32", "U64", "S16", "S32"}) {
      add("", name, "Kiv::" + name);
    }
    for (std::string const name : {"Name", "Seconds", "QueueMetadata"}) {
      add("Kiv", name, "Kiv::" + name);
    }
    add("Kiv", "String", "Kiv::String8");
    add("Kiv", "Entity", "Kiv::Entity", Category::entity);
    add("Kiv", "ActivityConfig", "Kiv::ActivityConfig", Category::object);
    return all;
  }();
  return types;
}

bool isUnsigned(Type const& type) { return type.nameSpace.empty() && type.name[0] == 'U'; }

// Kiv's String and Seconds begin with S as well; the test for an empty namespace is what keeps
// them out.
bool isInteger(Type const& type) {
  return isUnsigned(type) || (type.nameSpace.empty() && type.name[0] == 'S');
}

// Goes by the spelling, so Seconds counts as a real number too and accepts a default such as 1.5.
bool isReal(Type const& type) {
  return type.spelling == "double" || type.spelling == "Kiv::Seconds";
}

// Takes the width from the name, 16 for S16, so call it only for a type that isInteger accepts:
// std::stoi throws when no digits follow the first letter.
int bitsOf(Type const& integer) { return std::stoi(integer.name.substr(1)); }

// Tells whether the text is a literal that the type can hold. Types that are neither real nor
// integer hold none, so the answer for a string or bool is false.
bool fits(std::string const& number, Type const& type) {
  if (isReal(type)) return std::regex_match(number, std::regex(R"(-?\d+(\.\d+)?)"));
  // A leading zero is refused because C++ would read 010 as octal eight, while the value computed
  // below would be ten.
  if (!isInteger(type) || !std::regex_match(number, std::regex("-?(0|[1-9]\\d*|0x[0-9a-fA-F]+)"))) {
    return false;
  }
  long double const value = std::strtold(number.c_str(), nullptr);
  // Two to the power of the width. It shifts by one place less and doubles the result, since
  // shifting a 64-bit one by 64 places is undefined.
  long double const limit = 2.0L * static_cast<long double>(1ULL << (bitsOf(type) - 1));
  // For U8 the limit is 256, so 255 is the largest value. The signed test doubles the value
  // instead of halving the limit: for S16 the limit is 65536, so -32768 passes and 32768 does not.
  return isUnsigned(type) ? value >= 0 && value < limit : 2 * value >= -limit && 2 * value < limit;
}

// The message is built before the call even when the condition holds, so it may use only what is
// already known to exist. That is why a pointer gets a need of its own before another message
// reads through it.
void need(bool condition, Location const& where, std::string const& message) {
  if (!condition) throw Error(where, message);
}

void needOptions(Options const& options, Names const& allowed, Location const& where) {
  for (auto const& [name, value] : options) {
    need(allowed.contains(name), where, "the option '" + name + "' does not apply here");
    static Names const numeric = {"nameAlignment", "offset", "size"};
    // Only the form is tested, not the size of the number. The header writer pastes size and
    // offset unchanged into static assertions, so other text would surface there as a compile
    // error.
    need(!numeric.contains(name) || std::regex_match(value, std::regex("\\d+|0x[0-9a-fA-F]+")),
         where, "the option '" + name + "' needs a number");
  }
}

Names typeOptions(Type const& type) {
  Names allowed = {"namedFirst", "nameAlignment"};
  if (type.category == Category::value) {
    allowed.insert(
        {"bare", "ordered", "orderedByHand", "checked", "unlogged", "constructed", "size"});
  }
  if (type.isCounted()) allowed.insert("factory");
  if (type.category == Category::machine) allowed.insert({"constructed", "key"});
  if (type.isEntity()) allowed.insert({"notInDir", "unlogged", "countsLinking", "namedByKey"});
  return allowed;
}

// Reads the attribute's owner, so checkDeclaration must have set that first.
Names attributeOptions(Attribute const& attribute) {
  Names allowed;
  Type const& owner = *attribute.owner;
  if (attribute.kind == Kind::scalar && owner.category == Category::value) {
    allowed.insert({"settable", "range", "max", "offset"});
  }
  if (attribute.kind == Kind::scalar && owner.isEntity()) allowed.insert("counter");
  if (attribute.isCollection() && owner.isEntity()) allowed.insert("default");
  if (attribute.kind == Kind::valueMap && owner.isEntity()) allowed.insert("inPieces");
  if (attribute.kind == Kind::ownedSet || attribute.kind == Kind::ownedChild) {
    allowed.insert("optionalReferences");
  }
  return allowed;
}

bool kindFits(Kind kind, Category owner) {
  switch (kind) {
    case Kind::bit:
      return owner == Category::value;
    case Kind::input:
      return owner == Category::machine;
    case Kind::sortedMap:
      return owner == Category::object || owner == Category::machine;
    case Kind::ownedSet:
      return owner == Category::entity || owner == Category::machine;
    case Kind::scalar:
    case Kind::constant:
    case Kind::computed:
    case Kind::function:
    case Kind::valueMap:
      return true;
    // A kind without a case of its own belongs to entities only; a new kind that other categories
    // may use has to be listed above.
    default:
      return owner == Category::entity;
  }
}

class Checker {
 public:
  explicit Checker(Unit& unit) : unit_(unit) {
    for (Type const& type : frameworkTypes()) known_[type.fullName()] = &type;
    learnImports(unit);
  }

  void run() {
    // These are the only options of a unit itself; those of types and attributes are tested as
    // each is reached.
    needOptions(unit_.options, {"platform", "afterLoad"}, unit_.where);
    need(!unit_.options.contains("afterLoad") ||
             (!unit_.options.at("afterLoad").empty() &&
              std::ranges::any_of(unit_.types, &Type::isGenerated)),
         unit_.where, "'afterLoad' names a function in the namespace of the unit's last type");
    for (auto& type : unit_.types) checkType(*type);
    // A second pass, because an owned type is declared and checked before its owner, and only the
    // owner's attributes put it into owned_.
    for (auto& type : unit_.types) type->isOwnedInUnit = owned_.contains(type.get());
  }

 private:
  void learnImports(Unit const& unit) {
    for (Import const& import : unit.imports) {
      // Goes through the imports of imports too, so a type is visible however indirectly it
      // arrives. A unit reached along two paths just stores the same pointers again.
      learnImports(*import.unit);
      for (auto const& type : import.unit->types) {
        known_[type->fullName()] = type.get();
        for (auto const& nested : type->nested) known_[nested->fullName()] = nested.get();
      }
    }
  }

  /// Searches outwards from `scope`, as C++ does. A type must be declared before it is used.
  Type const& lookUp(std::string const& name, std::string scope, Location const& where) const {
    // With scope A::B and name X it tries A::B::X, then A::X, then X. Cutting the last part off a
    // scope without :: empties it, which allows one final try with the bare name; if that fails
    // too, the need below throws.
    while (true) {
      auto const found = known_.find(scope.empty() ? name : scope + "::" + name);
      if (found != known_.end()) return *found->second;
      need(!scope.empty(), where, "unknown type '" + name + "'");
      auto const last = scope.rfind("::");
      scope.erase(last == std::string::npos ? 0 : last);
    }
  }

  void resolve(TypeUse& use, Type const& user, Location const& where) const {
    // The search starts inside the user itself, so its nested types win over others of the same
    // name further out.
    use.type = &lookUp(use.name, user.fullName(), where);
    need(use.isReference == use.type->isCounted(), where,
         "'" + use.name + (use.isReference ? "' is a value" : "' can only be held by reference"));
    // A type is entered in known_ before its attributes are resolved, so it does find itself here.
    // By reference that is fine; by value its size would be infinite.
    need(use.isReference || use.type != &user, where, "a value cannot hold itself");
  }

  void checkType(Type& type) {
    // Entered before anything else is checked, so that the type's own attributes can refer to it;
    // emplace leaves an existing entry alone and reports the duplicate.
    need(known_.emplace(type.fullName(), &type).second, type.where,
         "'" + type.fullName() + "' is declared twice");
    need(!type.comment.empty(), type.where, "'" + type.name + "' has no /// comment");
    needOptions(type.options, typeOptions(type), type.where);
    // A type with a header is written by hand: its name is now known, and nothing is generated for
    // it that would need the remaining checks.
    if (!type.header.empty()) return;
    if (type.category == Category::enumeration) return checkLiterals(type);

    for (auto& nested : type.nested) {
      // Nesting goes one level deep: neither may the nested type hold others, nor the enclosing
      // one be nested itself.
      need(!nested->isCounted() && nested->nested.empty() && !type.encloser, nested->where,
           "only enumerations and plain values can be nested");
      checkType(*nested);
    }
    // Comes before the attributes, because their lowest id and their free names depend on the
    // base.
    checkBase(type);
    // All declarations are resolved before any checkAttribute runs, since an attribute may name a
    // sibling that stands further down as its source, bound or default.
    for (std::size_t index = 0; index < type.attributes.size(); ++index) {
      checkDeclaration(type, index);
    }
    checkParameters(type);
    for (Attribute& attribute : type.attributes) checkAttribute(attribute);
    checkTypeOptions(type);
  }

  static void checkLiterals(Type const& type) {
    need(!type.literals.empty(), type.where, "an enumeration needs a literal");
    need(type.base.name.empty() && type.parameters.empty(), type.where,
         "an enumeration has no base and no parameters");
    Names names;
    std::set<long long> numbers;
    for (Literal const& literal : type.literals) {
      need(!literal.comment.empty(), literal.where, "'" + literal.name + "' has no /// comment");
      // Both must be unique because the generated Instance functions find a literal by its number
      // or by its name.
      need(names.insert(literal.name).second && numbers.insert(literal.number).second,
           literal.where, "the name or the number of '" + literal.name + "' is taken");
    }
  }

  void checkBase(Type& type) const {
    // Written into the tree, so that later stages see the same base as if the definition had named
    // it.
    if (type.base.name.empty() && type.isEntity()) type.base.name = "Kiv::Entity";
    if (type.base.name.empty()) return;
    Type const& base = lookUp(type.base.name, type.nameSpace, type.where);
    // The type is already in known_, so it could name itself. Only entities and values may derive,
    // from a base of the same category that is not written by hand.
    need(&base != &type && base.category == type.category && base.header.empty() &&
             (type.isEntity() || type.category == Category::value),
         type.where, "'" + type.base.name + "' cannot be the base of '" + type.name + "'");
    type.base.type = &base;
    // checkTypeOptions reads the depth to tell an entity that declares its own key from one that
    // inherits it.
    if (type.isEntity()) type.depth = base.depth + 1;
  }

  /// The id that an attribute's must exceed.
  static int previousId(Type const& type, std::size_t index) {
    // Ids rise through the whole chain of bases. The first attribute of a derived type continues
    // after the last one of its base, skipping bases without attributes; if there are none, an
    // entity starts at 258, another counted type at 130 and a value at 2.
    if (index > 0) return type.attributes[index - 1].id;
    if (Type const* const base = type.base.type) return previousId(*base, base->attributes.size());
    return type.isEntity() ? 257 : type.isCounted() ? 129 : 1;
  }

  void checkDeclaration(Type& type, std::size_t index) const {
    Attribute& attribute = type.attributes[index];
    Location const& where = attribute.where;
    // Set before the checks, because attributeOptions and later checkAttribute work from the
    // owner.
    attribute.owner = &type;
    attribute.index = index;
    need(!attribute.comment.empty(), where, "'" + attribute.name + "' has no /// comment");
    need(attribute.id > previousId(type, index) && attribute.id < 65536, where,
         "the id of '" + attribute.name + "' must be above " +
             std::to_string(previousId(type, index)) + " and below 65536");
    static Names const entityMembers = {"name", "parent", "parentAttrId", "fullName"};
    // The lookup gives one attribute per name, so of two that share a name at least one does not
    // find itself. Names from the base and the members that every entity has are taken as well.
    need(type.find(attribute.name) == &attribute &&
             !(type.base.type && type.base.type->find(attribute.name)) &&
             !(type.isEntity() && entityMembers.contains(attribute.name)),
         where, "the name '" + attribute.name + "' is taken");
    need(kindFits(attribute.kind, type.category), where,
         "'" + type.name + "' cannot have an attribute of this kind");
    needOptions(attribute.options, attributeOptions(attribute), where);
    if (!attribute.value.name.empty()) resolve(attribute.value, type, where);
    if (!attribute.key.name.empty()) resolve(attribute.key, type, where);
    for (Parameter& parameter : attribute.parameters) resolve(parameter.type, type, where);
  }

  // For names from frameworkTypes only: the map's at throws its own exception, not an Error, for
  // an unknown one. Counted types come back as references, as resolve demands.
  TypeUse frameworkType(std::string const& name) const {
    Type const* const type = known_.at(name);
    return {name, type->isCounted(), false, type};
  }

  void checkParameters(Type& type) const {
    Type const* const base = type.base.type;
    // The base stands earlier and is complete, so its parameters can be copied. They still point
    // at the base's attributes, by which the header writer knows to pass them on to the base's
    // constructor.
    if (base && base->isGenerated()) {
      need(type.parameters.empty(), type.where, "a derived type has the parameters of its base");
      type.parameters = base->parameters;
      return;
    }
    for (Parameter& parameter : type.parameters) {
      bool const isFirst = &parameter == &type.parameters.front();
      // This parameter belongs to no attribute; its attribute pointer stays unset, which sends it
      // to the base's constructor.
      if (isFirst && type.isEntity() && parameter.name == "name") {
        parameter.type = frameworkType("Kiv::Name");
      } else if (isFirst && type.category == Category::machine) {
        need(parameter.name == "kivFwkActivity", type.where, "'kivFwkActivity' must come first");
        parameter.type = frameworkType("Kiv::ActivityConfig");
      } else {
        // The const comes from find alone; the type itself may be changed here.
        auto* const kept = const_cast<Attribute*>(type.find(parameter.name));
        // Testing isParameter also refuses a parameter list that names the same attribute twice.
        need(
            kept && !kept->isParameter && (kept->kind == Kind::scalar || kept->kind == Kind::input),
            type.where, "the parameter '" + parameter.name + "' names no plain attribute");
        kept->isParameter = true;
        parameter.type = kept->value;
        parameter.attribute = kept;
      }
    }
    need(!type.parameters.empty() || !type.isCounted(), type.where,
         "'" + type.name + "' needs a parameter");
  }

  void checkAttribute(Attribute& attribute) {
    Location const& where = attribute.where;
    Type const& owner = *attribute.owner;
    Type const* const value = attribute.value.type;
    // Must precede checkKey, which reads the key type that this fills in.
    if (!attribute.keyName.empty()) checkElementKey(attribute);
    if (attribute.isCollection()) checkKey(attribute);
    if (!attribute.source.empty()) checkSource(attribute);
    checkInitial(attribute);

    if (attribute.kind == Kind::ownedSet) owned_.insert(value);
    if (attribute.kind == Kind::ownedChild) {
      need(value->isEntity() && value->parameters.size() == 1, where,
           "an owned child is an entity with one parameter");
    }
    if (attribute.kind == Kind::ownedSet || attribute.kind == Kind::ownedChild) {
      need(value != &owner && value->category == owner.category, where,
           "'" + owner.name + "' cannot own '" + value->name + "'");
    }
    // Whatever is stored in a logged type has to be written to the log, which rules out tables,
    // objects, machines and types marked unlogged. Entities pass.
    if (owner.isLogged() && attribute.isStored()) {
      need(attribute.kind != Kind::table && value->category != Category::object &&
               value->category != Category::machine && !value->has("unlogged"),
           where, "'" + attribute.name + "' cannot travel in the attribute log");
    }
    need(!attribute.has("counter") || isUnsigned(*value), where, "a counter is unsigned");
    need(!attribute.has("inPieces") || value->spelling == "Kiv::String8", where,
         "only strings travel in pieces");
    checkRange(attribute);
  }

  // Derives a collection's key type from the name of a key in its elements. An entity is keyed by
  // its first parameter, another counted type by the attribute its key option names, and a value
  // by any scalar field.
  void checkElementKey(Attribute& attribute) const {
    Type const& element = *attribute.value.type;
    std::string const complaint =
        "'" + attribute.keyName + "' is not a key of '" + element.name + "'";
    if (element.isEntity()) {
      need(!element.parameters.empty() && element.parameters[0].name == attribute.keyName,
           attribute.where, complaint);
      attribute.key = element.parameters[0].type;
      return;
    }
    Attribute const* const field = element.find(attribute.keyName);
    need(field &&
             (element.isCounted() ? element.has("key") && element.options.at("key") == field->name
                                  : field->kind == Kind::scalar),
         attribute.where, complaint);
    attribute.key = field->value;
  }

  static void checkKey(Attribute const& attribute) {
    Type const& key = *attribute.key.type;
    bool const ordered = key.has("ordered") || key.has("orderedByHand");
    // A generated value needs a declared order, and a member called hash unless the map is sorted.
    // Any other type will do if it is neither counted nor a real number.
    bool const usable = key.category == Category::value && key.isGenerated()
                            ? ordered && (attribute.kind == Kind::sortedMap || key.find("hash"))
                            : !key.isCounted() && !isReal(key);
    need(usable, attribute.where,
         "'" + key.name + "' cannot be a key: it needs an order and a hash");
  }

  static void checkSource(Attribute& attribute) {
    Location const& where = attribute.where;
    Type const& owner = *attribute.owner;
    // An input watches a collection of the object it refers to; the other kinds find their source
    // in the owner itself.
    Type const& holder = attribute.kind == Kind::input ? *attribute.value.type : owner;
    Attribute const* const source = holder.find(attribute.source);
    need(source, where, "'" + holder.name + "' has no attribute '" + attribute.source + "'");
    if (attribute.kind == Kind::bit) {
      int const bit = std::stoi(attribute.detail);
      // For a U8 source the bits 0 to 7 are accepted. The source must be settable.
      need(source->kind == Kind::scalar && source->isSettable() &&
               isUnsigned(*source->value.type) && bit >= 0 && bit < bitsOf(*source->value.type),
           where, "'" + source->name + "' has no settable bit " + attribute.detail);
    } else if (attribute.kind == Kind::computed) {
      Attribute const* const field =
          source->kind == Kind::scalar ? source->value.type->find(attribute.detail) : nullptr;
      need(field && field->value.type == attribute.value.type, where,
           "'" + source->name + "' has no field '" + attribute.detail + "' of that type");
    } else if (attribute.kind == Kind::control) {
      need(source->kind == Kind::table, where, "'" + source->name + "' is no table");
    } else if (attribute.kind == Kind::input) {
      Attribute const* const handler = owner.find(attribute.detail);
      need(source->isCollection(), where, "'" + source->name + "' is no collection");
      // The handler receives the key of the changed element, so its one parameter must have
      // exactly the collection's key type.
      need(handler && handler->kind == Kind::function && handler->parameters.size() == 1 &&
               handler->parameters[0].type.type == source->key.type,
           where, "'" + attribute.detail + "' is no function of the collection's key");
    }
  }

  static void checkInitial(Attribute& attribute) {
    std::string const& initial = attribute.initial;
    need(attribute.kind != Kind::constant || !initial.empty(), attribute.where,
         "a constant needs a value");
    if (initial.empty()) return;
    need(attribute.kind == Kind::scalar || attribute.kind == Kind::constant, attribute.where,
         "'" + attribute.name + "' cannot have a default");

    Type const& type = *attribute.value.type;
    std::string const spelling = spell(type, attribute.owner->nameSpace);
    // The cases below are tried in order: a constant of the same type gives limit(), a literal
    // gives Mode::fast, a value built from one number gives Size(5), and a plain number or bool
    // stays as written. A constant thus wins over a literal of the same name.
    Attribute const* const constant = attribute.owner->find(initial);
    bool const wrapsNumber = type.category == Category::value && type.parameters.size() == 1 &&
                             fits(initial, *type.parameters[0].type.type);
    // A constant that named itself would return its own result without end, so it is excluded
    // here.
    if (constant && constant != &attribute && constant->kind == Kind::constant &&
        constant->value.type == &type) {
      attribute.initialCode = initial + "()";
    } else if (std::any_of(type.literals.begin(), type.literals.end(),
                           [&](Literal const& literal) { return literal.name == initial; })) {
      attribute.initialCode = spelling + "::" + initial;
    } else if (wrapsNumber) {
      attribute.initialCode = spelling + "(" + initial + ")";
    } else {
      need(type.spelling == "bool" ? initial == "true" || initial == "false" : fits(initial, type),
           attribute.where, "'" + initial + "' is no value of '" + type.name + "'");
      attribute.initialCode = initial;
    }
  }

  static void checkRange(Attribute const& attribute) {
    if (attribute.has("max")) {
      need(fits(attribute.options.at("max"), *attribute.value.type), attribute.where,
           "the maximum is no value of the field's type");
    }
    if (!attribute.has("range")) return;
    auto const [low, high] = boundsOf(attribute);
    for (std::string const& name : {low, high}) {
      // Numbers will not do as bounds, because the generated check calls both names as functions
      // and quotes them in its message.
      Attribute const* const bound = attribute.owner->find(name);
      need(bound && bound->kind == Kind::constant && bound->value.type == attribute.value.type,
           attribute.where, "a range runs between two constants of the field's type");
    }
  }

  static void checkTypeOptions(Type const& type) {
    auto const needAttribute = [&type](std::string const& option, Kind kind, char const* what) {
      if (!type.has(option)) return;
      Attribute const* const named = type.find(type.options.at(option));
      need(named && named->kind == kind && named->parameters.empty(), type.where,
           "'" + option + "' must name " + what);
    };
    needAttribute("constructed", Kind::function, "a function without parameters");
    needAttribute("key", Kind::computed, "a computed attribute");

    // The key must be written by hand, as the generated constructor calls stringValue() on it.
    // Reading parameters[0] relies on checkParameters having refused a counted type without any.
    need(!type.has("namedByKey") ||
             (type.depth == 1 && !type.parameters[0].type.type->header.empty()),
         type.where, "only an entity that declares a hand-written key can be named by it");

    // Counts along the whole chain of bases, so a bare value that inherits its one field must not
    // add another.
    auto const count = [&type](auto const& wanted) {
      long total = 0;
      for (Type const* level = &type; level; level = level->base.type) {
        total += std::count_if(level->attributes.begin(), level->attributes.end(), wanted);
      }
      return total;
    };
    need(!type.has("bare") || count([](Attribute const& a) { return a.isStored(); }) == 1,
         type.where, "a bare value has one field");
    need(type.category != Category::machine ||
             count([](Attribute const& a) { return a.kind == Kind::input; }) == 1,
         type.where, "a machine watches one input");
  }

  Unit& unit_;
  // Types by full name. The pointers are not owned: they lead into the framework's list, the
  // imported units and this unit.
  std::map<std::string, Type const*> known_;
  // Values of owned sets. An imported type can be among them, but run marks only those of this
  // unit.
  std::set<Type const*> owned_;
};

}  // namespace

// An Error leaves the tree only partly filled in, so such a unit must not be passed on to the
// emitters.
void check(Unit& unit) { Checker(unit).run(); }

}  // namespace Generator
