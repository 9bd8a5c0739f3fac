/*
 * Writes the C++ header for a checked unit by filling text templates with names taken from the
 * tree. HeaderWriter puts the includes first, then one class or enum per generated type, each
 * followed by the functions that must stand at namespace scope. Everything goes through one
 * Writer, which carries the indentation and the current namespace from step to step, so the order
 * of the calls is the order of the output. The code looks up names and options without testing
 * them, relying on check having accepted the unit before.
 */
#include "Emit.h"
#include "Members.h"
#include "Spelling.h"
#include "Writer.h"

#include <set>

namespace Generator {
namespace {

// The names that the templates for a type refer to. Types are spelt as seen from the type's own
// namespace.
Variables variablesOf(Type const& type) {
  std::string const& from = type.nameSpace;
  bool const isMachine = type.category == Category::machine;
  return {
      {"Type", type.name},
      {"type", uncapitalised(type.name)},
      {"Scoped", type.scopedName()},
      {"descriptor", spellDescriptor(type, from)},
      {"Base", type.base.type ? spell(*type.base.type, from)
               : isMachine    ? "Kiv::Machine"
                              : "Kiv::PtrInterface"},
      {"parameters", parameterList(type.parameters, from)},
      {"arguments", argumentList(type.parameters)},
      {"ParameterTypes",
       joined(type.parameters, [&](Parameter const& each) { return spell(each.type, from); })},
      {"constructed", type.has("constructed") ? " " + type.options.at("constructed") + "(); " : ""},
      // What stands in front of a declaration that is a member if the type is nested.
      {"function", type.encloser ? "static" : "inline"},
      {"variable", type.encloser ? "static" : "extern"},
  };
}

/// The member initialisers of the constructor that takes the type's parameters.
std::string initialisers(Type const& type) {
  std::vector<std::string> items;
  // A parameter that no attribute of this very type stores belongs to the base: an entity's name,
  // a machine's activity, or one inherited from a generated base.
  std::vector<Parameter> forBase;
  for (Parameter const& parameter : type.parameters) {
    if (!parameter.attribute || parameter.attribute->owner != &type) forBase.push_back(parameter);
  }
  // Not a real parameter: its name is an expression that the argument list prints as it stands.
  // With a key called address, the base receives address.stringValue() while address_ receives
  // address.
  if (type.has("namedByKey")) forBase.push_back({type.parameters[0].name + ".stringValue()"});
  if (!forBase.empty())
    items.push_back(variablesOf(type).at("Base") + "(" + argumentList(forBase) + ")");
  // Goes by the order of the attributes, not of the parameters, because members are declared, and
  // so initialised, in that order. Inputs are absent: the constructor's body starts them.
  for (Attribute const& attribute : type.attributes) {
    if (attribute.isParameter && attribute.kind == Kind::scalar) {
      items.push_back(attribute.name + "_(" + attribute.name + ")");
    }
  }
  return items.empty() ? "" : " : " + joined(items, [](std::string const& item) { return item; });
}

class HeaderWriter {
 public:
  std::string run(Unit const& unit) {
    out_.write("// Generated from the definition of ${path}. Edit that, not this.",
               {{"path", unit.path}});
    out_.write(unit.comment);
    out_.write("#pragma once\n\n#include <Kiv/Model.h>");
    // The set sorts the includes and drops repeats. A type that is not written by hand adds an
    // empty name, which is erased before printing.
    std::set<std::string> headers;
    for (Import const& import : unit.imports) headers.insert(import.unit->path + ".h");
    for (auto const& type : unit.types) headers.insert(type->header);
    headers.erase("");
    for (std::string const& header : headers) out_.write("#include <" + header + ">");

    for (auto const& type : unit.types) {
      // A hand-written type contributes only its include.
      if (!type->isGenerated()) continue;
      out_.nameSpaceIs(type->nameSpace);
      writeType(*type);
      // A nested type's functions cannot stand inside the class, so they wait until it is closed.
      for (auto const& nested : type->nested) writeFreeFunctions(*nested);
      writeFreeFunctions(*type);
    }
    out_.nameSpaceIs("");
    return out_.text();
  }

 private:
  // Calls itself for nested types, and leaves the functions outside the class to
  // writeFreeFunctions.
  void writeType(Type const& type) {
    out_.write(type.comment);
    if (type.category == Category::enumeration) return writeEnumeration(type);
    Variables variables = variablesOf(type);
    variables["initialisers"] = initialisers(type);
    out_.write(type.isCounted() || type.base.type ? "class ${Type} : public ${Base} {\n public:"
                                                  : "class ${Type} {\n public:",
               variables);
    out_.indent(2);
    // Nested types come first, because the constructors and accessors that follow may name them in
    // their signatures.
    for (auto const& nested : type.nested) {
      writeType(*nested);
      out_.blankLine();
    }
    type.isCounted() ? writeObjectConstructors(type, variables)
                     : writeValueConstructors(type, variables);
    for (Attribute const& attribute : type.attributes) writeAccessors(out_, attribute);
    writeVerbatim(type, true);
    out_.blankLine();
    type.isCounted() ? writeObjectFramework(type, variables) : writeValueFramework(type, variables);
    out_.write(R"(
using _Type = Kiv::KivType;
using KivParameters = std::tuple<${ParameterTypes}>;
static Kiv::KivType* _fwkType() { return kivDescriptor.type(); }
static Kiv::TypeDescriptor const kivDescriptor;)",
               variables);
    // C++ has no arrays of length zero, so a type without attributes gets no declaration.
    if (!type.attributes.empty()) {
      out_.write("static Kiv::Attribute const kivAttributes[" +
                 std::to_string(type.attributes.size()) + "];");
    }
    writePrivate(type, variables);
    out_.indent(-2);
    out_.write("};");
  }

  // An enum cannot have members, so what a class keeps as static members gets the type's name in
  // its own: Mode yields kivDescriptor_Mode and ModeInstance. Inside an enclosing class these
  // become static members of that class.
  void writeEnumeration(Type const& type) {
    Variables const variables = variablesOf(type);
    out_.write("enum ${Type} : Kiv::S32 {", variables);
    out_.indent(2);
    for (Literal const& literal : type.literals) {
      out_.write(literal.comment);
      out_.write(literal.name + " = " + std::to_string(literal.number) + ",");
    }
    out_.indent(-2);
    out_.write(R"(
};
${variable} Kiv::TypeDescriptor const kivDescriptor_${Type};
/// Both raise the range exception for anything but a literal.
${function} ${Type} ${Type}Instance(Kiv::U32 number) { return ${Type}(Kiv::literalOf(kivDescriptor_${Type}, number)); }
${function} ${Type} ${Type}Instance(Kiv::String8 const& name) { return ${Type}(Kiv::literalOf(kivDescriptor_${Type}, name)); }
${function} Kiv::KivType* _fwkType_${Type}() { return kivDescriptor_${Type}.type(); }
using ${Type}__Type = Kiv::KivType;
using ${Type}_GenericIf_ = Kiv::ValueHandle<${Type}>;)",
               variables);
  }

  void writeValueConstructors(Type const& type, Variables const& variables) {
    // Always written out, because the constructors below would otherwise suppress the default one.
    out_.write(type.has("constructed") ? "${Type}() {${constructed}}" : "${Type}() = default;",
               variables);
    if (!type.parameters.empty()) {
      out_.write("${Type}(${parameters})${initialisers} {${constructed}}", variables);
    }
    out_.write(R"(
/// From the string form.
${Type}(Kiv::TextIterator& it, Kiv::TextIterator const& end) { Kiv::parseFields(kivDescriptor, this, it, end); ${constructed}})",
               variables);
    // The constructor that reads the log calls no constructed function, unlike the others: the
    // fields stay as readFields left them.
    if (!type.isLogged()) return;
    out_.write(R"(
/// From the attribute log.
${Type}(Kiv::NboAttrLog::In* in, Kiv::StreamBogon) { Kiv::readFields(kivDescriptor, this, *in); })",
               variables);
  }

  void writeValueFramework(Type const& type, Variables const& variables) {
    out_.write("bool operator==(${Type} const&) const = default;", variables);
    // The defaulted comparison goes through the members in order of declaration, so moving an
    // attribute in the definition changes how values sort.
    if (type.has("ordered"))
      out_.write("auto operator<=>(${Type} const&) const = default;", variables);
    if (type.has("orderedByHand")) writeHandOrder(type, variables);
    writeCheck(type);
    if (type.isLogged()) {
      out_.write(
          "void kivWrite(Kiv::NboAttrLog::Out& out) const { Kiv::writeFields(kivDescriptor, this, "
          "out); }");
    }
    out_.write(R"(
Kiv::KivType* fwkType() const { return _fwkType(); }
using GenericIf_ = Kiv::ValueHandle<${Type}>;)",
               variables);
  }

  // Only the smaller-than operator is left to be written by hand; the other three are derived from
  // it. Two values that it ties are therefore both <= and >= each other, even if == tells them
  // apart.
  void writeHandOrder(Type const& type, Variables variables) {
    std::vector<Attribute const*> fields;
    for (Attribute const& attribute : type.attributes) {
      if (attribute.isStored()) fields.push_back(&attribute);
    }
    variables["fields"] = joined(fields, [](Attribute const* field) { return field->name + "_"; });
    variables["FieldTypes"] = joined(fields, [&type](Attribute const* field) {
      // References into the value itself, so the tuple must not outlive it.
      return spell(field->value, type.nameSpace) + " const&";
    });
    out_.write(R"(
bool operator<(${Type} const& other) const;
bool operator<=(${Type} const& other) const { return !(other < *this); }
bool operator>(${Type} const& other) const { return other < *this; }
bool operator>=(${Type} const& other) const { return !(*this < other); }
/// Keeps unequal keys apart where `<` ties them.
std::tuple<${FieldTypes}> kivFields() const { return {${fields}}; })",
               variables);
  }

  // A field with both options is checked against its range only. For a field level with the bounds
  // low and high, the line calls Kiv::checkRange(level_, low(), high(), ...).
  void writeCheck(Type const& type) {
    std::vector<std::string> checks;
    for (Attribute const& attribute : type.attributes) {
      // The qualified name picks the overload for attributes rather than the one for types above.
      Variables variables = Generator::variablesOf(attribute);
      variables["Type"] = type.name;
      if (attribute.has("range")) {
        std::tie(variables["low"], variables["high"]) = boundsOf(attribute);
        checks.push_back(expand(
            R"(  Kiv::checkRange(${name}_, ${low}(), ${high}(), "${Type}::${name} < ${Type}::${low} or > ${Type}::${high} not allowed");)",
            variables));
      } else if (attribute.has("max")) {
        variables["max"] = attribute.options.at("max");
        checks.push_back(expand(
            R"(  Kiv::checkRange(${name}_, 0, ${max}, "${Type}::${name} > ${max} not allowed");)",
            variables));
      }
    }
    if (checks.empty() && !type.has("checked")) return;
    out_.write("/// Raises the range exception for a value that may not enter from outside.");
    // The type is marked checked but has no limits to test, so only the declaration is written and
    // the body is left to handwritten code. If there are limits, the generated body is the whole
    // check.
    if (checks.empty()) return out_.write("void kivCheck() const;");
    out_.write("void kivCheck() const {");
    for (std::string const& check : checks) out_.write(check);
    out_.write("}");
  }

  void writeObjectConstructors(Type const& type, Variables const& variables) {
    // Declared here and defined after the class, as their members cast to the complete type.
    if (type.isEntity()) out_.write("class NotifieeConst;\nclass Notifiee;\n\n");
    if (type.category != Category::machine) {
      out_.write("explicit ${Type}(${parameters})${initialisers} {}", variables);
    } else {
      out_.write("explicit ${Type}(${parameters})${initialisers} {", variables);
      // Stands first so that it spans the rest of the body, where inputs already receive *this
      // although the constructor has not returned.
      out_.write("  Kiv::KeepAlive const constructing(this);");
      for (Attribute const& attribute : type.attributes) {
        if (attribute.kind != Kind::input || !attribute.isParameter) continue;
        out_.write("  ${name}_.start(*this, ${name});", Generator::variablesOf(attribute));
      }
      // Called after the inputs have been started, so the function may use them.
      if (type.has("constructed")) out_.write("  " + type.options.at("constructed") + "();");
      out_.write("}");
    }
    out_.write(R"(
static Kiv::Ptr<${Type}> ${Type}Is(${parameters}) {
  return Kiv::make<${Type}>(${arguments});
})",
               variables);
  }

  void writeObjectFramework(Type const& type, Variables variables) {
    if (type.isEntity()) {
      variables["Key"] = spell(type.parameters[0].type, type.nameSpace);
      // The first parameter is the key; checkParameters makes sure that there is one.
      variables["key"] = type.parameters[0].name;
      out_.write(R"(
using KivKey = ${Key};
KivKey fwkKey() const { return ${key}(); }
static KivKey kivKeyFor(KivKey const& key, auto const&...) { return key; })",
                 variables);
    } else if (type.has("key")) {
      // Such a key is computed by the finished object, so finding it from the arguments alone
      // needs a handwritten body; only the declaration is generated.
      variables["key"] = type.options.at("key");
      variables["Key"] = spell(type.find(variables["key"])->value, type.nameSpace);
      out_.write(R"(
using KivKey = ${Key};
KivKey fwkKey() const { return ${key}(); }
/// The key that one built from these arguments starts with, and is filed under.
static KivKey kivKeyFor(${parameters});)",
                 variables);
    }
    if (type.has("countsLinking")) {
      out_.write(R"(
/// Entering or leaving its owner's collection counts as a change of the entity itself.
static constexpr bool kivCountsLinking = true;)");
    }
    out_.write(R"(
Kiv::KivType* fwkType() const override { return _fwkType(); }
using GenericIf_ = Kiv::ObjectHandle<${Type}>;)",
               variables);
  }

  void writePrivate(Type const& type, Variables const& variables) {
    out_.blankLine();
    out_.indent(-1);
    out_.write("private:");
    out_.indent(1);
    writeParentHandler(type);
    if (type.has("size")) writeLayout(type, variables);
    // Storage follows the order of the attributes, which the initialisers and any pinned offsets
    // depend on.
    for (Attribute const& attribute : type.attributes) {
      if (attribute.kind != Kind::input) writeStorage(out_, attribute);
    }
    writeVerbatim(type, false);
    // Last, so that the reactor is the first to go.
    for (Attribute const& attribute : type.attributes) {
      if (attribute.kind == Kind::input) writeStorage(out_, attribute);
    }
  }

  // Passes a change of parent on to each table. Without tables there is no override, and the
  // base's version stays in force.
  void writeParentHandler(Type const& type) {
    std::string calls;
    for (Attribute const& attribute : type.attributes) {
      if (attribute.kind == Kind::table) calls += attribute.name + "_.handleParent(parent); ";
    }
    if (calls.empty()) return;
    out_.write("void handleParent(Kiv::Ptr<Kiv::Entity> const& parent) override { " + calls + "}");
  }

  // The assertions sit in a function body because the class counts as complete there, which sizeof
  // and offsetof need. They are tested at compile time, so nothing has to call the function.
  void writeLayout(Type const& type, Variables variables) {
    variables["size"] = type.options.at("size");
    out_.write(R"(
/// Other processes rely on this layout. It has no holes: the padding is spelt out, and zero.
static void kivPinLayout() {
  static_assert(sizeof(${Type}) == ${size} && std::has_unique_object_representations_v<${Type}>);)",
               variables);
    for (Attribute const& attribute : type.attributes) {
      if (!attribute.has("offset")) continue;
      out_.write("  static_assert(offsetof(" + type.name + ", " + attribute.name +
                 "_) == " + attribute.options.at("offset") + ");");
    }
    out_.write("}");
  }

  // Runs once for the public and once for the private section. The code is copied as written, with
  // only a semicolon added.
  void writeVerbatim(Type const& type, bool isPublic) {
    for (Verbatim const& declaration : type.verbatim) {
      if (declaration.isPublic != isPublic) continue;
      if (isPublic) out_.blankLine();
      out_.write(declaration.comment);
      out_.write(declaration.code + ";");
    }
  }

  void writeFreeFunctions(Type const& type) {
    Variables const variables = variablesOf(type);
    out_.blankLine();
    if (type.category == Category::enumeration) {
      // Uses the scoped name throughout, since a nested type is seen from outside its class here.
      // The last parameter of sequenceToValue is never read; its type alone selects the overload.
      out_.write(R"(
constexpr Kiv::TypeDescriptor const& kivDescriptorOf(${Scoped}) { return ${descriptor}; }
inline Kiv::String8 stringValue(${Scoped} value) { return Kiv::literalName(${descriptor}, value); }
inline Kiv::String8 valueToStrep(${Scoped} const& value) { return Kiv::valueToStrep(stringValue(value)); }
inline std::ostream& operator<<(std::ostream& stream, ${Scoped} const& value) { return stream << stringValue(value); }
inline ${Scoped} sequenceToValue(Kiv::TextIterator& it, Kiv::TextIterator const& end, ${Scoped}*) {
  return ${Scoped}Instance(Kiv::sequenceToValue(it, end, static_cast<Kiv::String8*>(nullptr)));
})",
                 variables);
      if (type.encloser) return;
      out_.write(R"(
inline auto ${Type}_GenericIf_Is(${Type} value, bool readOnly) { return ${Type}_GenericIf_::GenericIf_Is(value, readOnly); })",
                 variables);
    } else if (type.category == Category::value) {
      out_.write(R"(
inline Kiv::String8 valueToStrep(${Scoped} const& value) { return Kiv::printFields(${descriptor}, &value); }
inline std::ostream& operator<<(std::ostream& stream, ${Scoped} const& value) { return stream << valueToStrep(value); })",
                 variables);
    } else if (type.has("factory")) {
      out_.write(R"(
inline Kiv::Ptr<${Type}> ${type}Factory(${parameters}) {
  return ${Type}::${Type}Is(${arguments});
})",
                 variables);
    }
    if (type.isEntity()) writeNotifiees(type, variables);
  }

  // Observers mirror the entities: each NotifieeConst derives from that of the entity's base. The
  // public constructor names this type's descriptor, and the protected one lets a derived observer
  // hand its own down the chain. Notifiee extends the NotifieeConst of its own type, not the
  // base's Notifiee, and casts the const away.
  void writeNotifiees(Type const& type, Variables const& variables) {
    out_.blankLine();
    out_.write(R"(
/// Observes a `${Type}`: bind it with `notifierIs`, and register it with `isRegisteredNotifieeIs`.
/// A collection's `Key` and `Pending` members serve observers that defer with `kivOnAttribute`.
class ${Type}::NotifieeConst : public ${Base}::NotifieeConst {
 public:
  NotifieeConst() : NotifieeConst(${descriptor}) {}
  Kiv::Ptr<${Type} const> notifier() const { return static_cast<${Type} const*>(entity()); }
)",
               variables);
    out_.blankLine();
    out_.indent(2);
    for (Attribute const& attribute : type.attributes) writeHandlers(out_, attribute);
    out_.indent(-2);
    out_.blankLine();
    out_.write(R"(
 protected:
  explicit NotifieeConst(Kiv::TypeDescriptor const& observed) : ${Base}::NotifieeConst(observed) {}
};

/// An observer that may also change its entity.
class ${Type}::Notifiee : public ${Type}::NotifieeConst {
 public:
  Kiv::Ptr<${Type}> notifier() const { return const_cast<${Type}*>(static_cast<${Type} const*>(entity())); }
};)",
               variables);
  }

  Writer out_;
};

}  // namespace

// A fresh writer for each call, so no text or indentation carries over from another unit.
std::string emitHeader(Unit const& unit) { return HeaderWriter().run(unit); }

}  // namespace Generator
