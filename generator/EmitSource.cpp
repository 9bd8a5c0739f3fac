/*
 * Builds the text of a C++ source file that describes a unit's types to a runtime in constant
 * tables. SourceWriter::run takes the generated types in declaration order, writes a type's small
 * tables before the descriptor that points at them, and closes with the unit and its loader. The
 * text grows in one shared Writer, so the order of calls is the order of the output. Patterns hold
 * ${...} places filled from Variables; those about an attribute start from variablesOf, which
 * writeAccessors uses too, so both outputs spell members alike.
 */
#include "Emit.h"
#include "Members.h"
#include "Spelling.h"
#include "Writer.h"

#include <algorithm>

namespace Generator {
namespace {

// Several kinds share a runtime name: a bit counts as computed, a control as a function and a
// sorted map as a value map. The lookup throws std::out_of_range for a kind without an entry, so a
// new kind needs a line here.
std::string runtimeKind(Kind kind) {
  static std::map<Kind, char const*> const names = {
      {Kind::scalar, "scalar"},
      {Kind::constant, "constant"},
      {Kind::computed, "computed"},
      {Kind::bit, "computed"},
      {Kind::function, "function"},
      {Kind::control, "function"},
      {Kind::input, "input"},
      {Kind::ownedChild, "ownedChild"},
      {Kind::queueMetadata, "queueMetadata"},
      {Kind::valueMap, "valueMap"},
      {Kind::sortedMap, "valueMap"},
      {Kind::valueSet, "valueSet"},
      {Kind::referenceSet, "referenceSet"},
      {Kind::ownedSet, "ownedSet"},
      {Kind::queue, "queue"},
      {Kind::table, "table"},
  };
  return names.at(kind);
}

std::string runtimeKind(Category category) {
  static std::map<Category, char const*> const names = {
      {Category::enumeration, "enumeration"}, {Category::value, "value"},
      {Category::object, "object"},           {Category::machine, "machine"},
      {Category::entity, "entity"},
  };
  return names.at(category);
}

/// The name of a file-local table about the type.
std::string tableName(Type const& type, std::string const& what) {
  return uncapitalised((type.encloser ? type.encloser->name : "") + type.name) + capitalised(what);
}

/// The type of the key under which a collection owns the type; null if none does.
TypeUse const* ownerKey(Type const& type) {
  // An explicit `key` option wins: it names an attribute of the type, which must exist, and the
  // type of that attribute's value is the key.
  if (type.has("key")) return &type.find(type.options.at("key"))->value;
  // Otherwise an entity is keyed by its first parameter, unless it is named and not owned in its
  // unit. A keyed entity must have a parameter, as the first is read without a look at the count.
  bool const keyed = type.isEntity() && (!type.isNamed() || type.isOwnedInUnit);
  return keyed ? &type.parameters[0].type : nullptr;
}

class SourceWriter {
 public:
  std::string run(Unit const& unit) {
    // kivUnit is declared here but defined at the end, because the descriptors take its address
    // while the unit's tables take theirs. The unnamed namespace gives each generated file a
    // kivUnit of its own.
    out_.write(R"(
// Generated from the definition of ${path}. Edit that, not this.
#include <Kiv/reflection/Describe.h>
#include <Kiv/reflection/Registration.h>
#include <${path}.h>

namespace {
extern Kiv::Unit const kivUnit;
})",
               {{"path", unit.path}});
    std::vector<Type const*> types;
    for (auto const& type : unit.types) {
      if (type->isGenerated()) types.push_back(type.get());
    }
    for (Type const* const type : types) {
      out_.nameSpaceIs(type->nameSpace);
      for (auto const& nested : type->nested) writeType(*nested);
      writeType(*type);
    }
    writeUnit(unit, types);
    if (!unit.options.contains("platform")) writeNameSection(types);
    return out_.text();
  }

 private:
  /// One designated initialiser, if `wanted`.
  void field(bool wanted, std::string const& pattern, Variables const& variables = {}) {
    // Designators must stand in the order in which the struct declares its members, so calls to
    // this cannot be shuffled. An unwanted member is left out and takes its default. The arguments
    // are evaluated even when `wanted` is false, so text that needs a pointer to be set stands
    // behind an `if`, as for `base` and `encloser` in writeType.
    if (wanted) out_.write("    ." + pattern + ",", variables);
  }

  void writeParameters(std::string const& table, std::vector<Parameter> const& parameters,
                       Type const& type) {
    // C++ has no arrays of length zero, so an empty list gets no table, and the `parameters` field
    // is left out under the same condition.
    if (parameters.empty()) return;
    out_.write("constexpr Kiv::Parameter " + table + "[] = {");
    for (Parameter const& parameter : parameters) {
      std::string kept = "nullptr";
      if (Attribute const* const attribute = parameter.attribute) {
        kept = "&" + spell(*attribute->owner, type.nameSpace) + "::kivAttributes[" +
               std::to_string(attribute->index) + "]";
      } else if (type.isNamed() && &parameters == &type.parameters) {
        // Comparing addresses tells the type's own parameters from those of its attributes, so a
        // caller must pass type.parameters itself and not a copy. For a named type, own parameters
        // with no attribute behind them point at the first attribute of Kiv::Entity.
        kept = "&Kiv::Entity::kivAttributes[0]";
      }
      out_.write(R"(    {"${name}", "${typeName}", &Kiv::dataTypeOf<${Type}>, ${kept}},)",
                 {{"name", parameter.name},
                  {"typeName", parameter.type.type->fullName()},
                  {"Type", spell(parameter.type, type.nameSpace)},
                  {"kept", kept}});
    }
    out_.write("};");
  }

  void writeAttribute(Attribute const& attribute) {
    Type const& owner = *attribute.owner;
    Kind const kind = attribute.kind;
    Variables v = variablesOf(attribute);
    v["kind"] = runtimeKind(kind);
    v["depth"] = std::to_string(owner.depth);
    v["table"] = tableName(owner, attribute.name + "Parameters");
    // variablesOf sets KeyArg just for attributes with a key. The empty text makes the handler
    // cast below name the overload without an argument; a KeyArg that is already there stays as it
    // is.
    v.try_emplace("KeyArg", "");
    bool const isText = kind == Kind::scalar && attribute.value.type->spelling == "Kiv::String8";

    out_.write("{");
    field(true, "id = ${id}", v);
    field(true, R"(name = "${name}")", v);
    field(true, "kind = Kiv::AttributeKind::${kind}", v);
    field(true, "owner = &kivDescriptor");
    field(owner.depth > 0, "depth = ${depth}", v);
    field(attribute.isParameter, "isParameter = true");
    field(attribute.isSettable(), "isSettable = true");
    field(attribute.has("default"), "isDefaultCollection = true");
    field(attribute.has("inPieces") || (isText && isNotified(attribute)), "inPieces = true");
    field(attribute.has("optionalReferences"), "optionalReferences = true");
    field(attribute.value.type != nullptr, "value = &Kiv::dataTypeOf<${Value}>", v);
    field(attribute.isCollection(), "key = &Kiv::dataTypeOf<${Key}>", v);
    field(!attribute.keyName.empty(), R"(keyName = "${keyName}")", v);
    field(attribute.isStored(), "field = Kiv::fieldOf<&${Owner}::${name}_>", v);
    // The bare member name resolves because the initialiser of a static member is looked up in the
    // scope of its class. NotifieeConst below relies on the same.
    field(attribute.isStored(), "storage = &Kiv::storageOf<decltype(${name}_)>", v);
    // The cast picks the overload with exactly these parameters. A control is a function to the
    // runtime too, but its accessor returns a value, so it takes the plain form below.
    field(kind == Kind::function,
          "call = Kiv::callOf<static_cast<void (${Owner}::*)(${parameters})>(&${Owner}::${name})>",
          v);
    field(!attribute.isStored() && kind != Kind::function, "call = Kiv::callOf<&${Owner}::${name}>",
          v);
    field(!attribute.isStored() && attribute.isSettable(),
          "assign = Kiv::callOf<&${Owner}::${name}Is>", v);
    field(!attribute.parameters.empty(), "parameters = ${table}", v);
    field(isNotified(attribute),
          "handler = Kiv::handlerOf<static_cast<void "
          "(NotifieeConst::*)(${KeyArg})>(&NotifieeConst::on${Name})>",
          v);
    field(kind == Kind::table,
          "immediateHandler = Kiv::handlerOf<&NotifieeConst::on${Name}kivImmediate>", v);
    out_.write("},");
  }

  void writeTables(Type const& type) {
    writeParameters(tableName(type, "parameters"), type.parameters, type);
    for (Attribute const& attribute : type.attributes) {
      writeParameters(tableName(type, attribute.name + "Parameters"), attribute.parameters, type);
    }
    if (!type.literals.empty()) {
      out_.write("constexpr Kiv::Literal " + tableName(type, "literals") + "[] = {");
      for (Literal const& literal : type.literals) {
        out_.write("    {\"" + literal.name + "\", " + std::to_string(literal.number) + "},");
      }
      out_.write("};");
    }
    if (!type.nested.empty()) {
      out_.write("constexpr Kiv::NestedType " + tableName(type, "nested") + "[] = {");
      for (auto const& nested : type.nested) {
        out_.write("    {&" + spellDescriptor(*nested, type.nameSpace) + ", " +
                   std::to_string(nested->position) + "},");
      }
      out_.write("};");
    }
    if (!type.attributes.empty()) {
      // An attribute's index must equal its place in this table, since generated code reaches it
      // as kivAttributes[index]. With `constinit` the compiler rejects a table that would need
      // code at start-up, so the table is ready before the loader's constructor runs.
      out_.write("constinit Kiv::Attribute const " + type.scopedName() + "::kivAttributes[] = {");
      out_.indent(4);
      for (Attribute const& attribute : type.attributes) writeAttribute(attribute);
      out_.indent(-4);
      out_.write("};");
    }
  }

  void writeType(Type const& type) {
    std::string const& from = type.nameSpace;
    bool const isValue = type.category == Category::value;
    Variables const v = {{"Type", type.scopedName()}};
    out_.blankLine();
    writeTables(type);

    out_.write("constinit Kiv::TypeDescriptor const " + spellDescriptor(type, from) + " = {");
    field(true, "fullName = \"" + type.fullName() + "\"");
    field(true, "kind = Kiv::TypeKind::" + runtimeKind(type.category));
    field(true, "unit = &kivUnit");
    if (type.base.type) field(true, "base = &" + spellDescriptor(*type.base.type, from));
    // This names the same member as the line above, so an object type must have no `base.type`, or
    // `.base` would appear twice.
    field(type.category == Category::object, "base = &Kiv::PtrInterface::kivDescriptor");
    if (type.encloser) field(true, "encloser = &" + spellDescriptor(*type.encloser, from));
    field(type.depth > 0, "depth = " + std::to_string(type.depth));
    field(true, "size = sizeof(${Type})", v);
    field(type.has("bare"), "isBare = true");
    field(type.isEntity() && type.isLogged(), "isLogged = true");
    field(isValue || type.has("factory"), "hasFactory = true");
    field(type.isNamed() && type.parameters.size() == 1 && type.has("factory") &&
              !type.has("notInDir"),
          "isCreatableInDir = true");
    field(type.has("constructed"), "callsWhenConstructed = true");
    field(true,
          type.isCounted() ? "data = &Kiv::dataTypeOf<Kiv::Ptr<${Type}>>"
                           : "data = &Kiv::dataTypeOf<${Type}>",
          v);
    if (TypeUse const* const key = ownerKey(type)) {
      field(true, "key = &Kiv::dataTypeOf<" + spell(*key, from) + ">");
    }
    field(!type.attributes.empty(), "attributes = kivAttributes");
    field(!type.parameters.empty(), "parameters = " + tableName(type, "parameters"));
    field(!type.literals.empty(), "literals = " + tableName(type, "literals"));
    field(!type.nested.empty(), "nested = " + tableName(type, "nested"));
    field(isValue || type.isCounted(), "construct = Kiv::constructorOf<${Type}>", v);
    field(true, "newHandle = Kiv::newHandleOf<${Type}>", v);
    out_.write("};");
  }

  void writeUnit(Unit const& unit, std::vector<Type const*> const& types) {
    std::string afterLoad;
    // The function is declared in the namespace of the last generated type, so the option needs at
    // least one such type. With an empty namespace it is spelled `::name`, which still resolves.
    if (unit.options.contains("afterLoad")) {
      std::string const name = unit.options.at("afterLoad");
      out_.nameSpaceIs(types.back()->nameSpace);
      out_.write("void " + name + "();");
      afterLoad = ", " + types.back()->nameSpace + "::" + name;
    }
    out_.nameSpaceIs("");
    out_.blankLine();
    out_.write("namespace {");
    if (!types.empty()) {
      writeTable("kivTypes", types);
      writeTable("kivNamed", namingOrder(types));
    }
    out_.write("constinit Kiv::Unit const kivUnit = {");
    field(!types.empty(), "types = kivTypes");
    field(!types.empty(), "named = kivNamed");
    field(unit.options.contains("platform"), "isPlatform = true");
    // kivLoader is a static object, so its constructor runs while the generated file's statics are
    // initialised.
    out_.write("};\nKiv::UnitLoader const kivLoader(kivUnit" + afterLoad + ");\n}  // namespace");
  }

  void writeTable(std::string const& name, std::vector<Type const*> const& types) {
    out_.write("constexpr Kiv::TypeDescriptor const* " + name + "[] = {");
    for (Type const* const type : types) out_.write("    &" + spellDescriptor(*type, "") + ",");
    out_.write("};");
  }

  /// The unit's types, nested ones before their encloser, in the order in which its static
  /// initialiser names them: those named first, then the others, each in declaration order.
  static std::vector<Type const*> namingOrder(std::vector<Type const*> const& outermost) {
    std::vector<Type const*> types;
    for (Type const* const type : outermost) {
      for (auto const& nested : type->nested) types.push_back(nested.get());
      types.push_back(type);
    }
    // Stability keeps the declaration order within both groups. With A enclosing B, then C marked
    // namedFirst, the list B, A, C becomes C, B, A.
    std::stable_partition(types.begin(), types.end(),
                          [](Type const* type) { return type->has("namedFirst"); });
    return types;
  }

  /// The names of the unit's types in the section `.kiv.type`, for tools that read the library
  /// without loading it. They stand in the reverse of their order of naming.
  void writeNameSection(std::vector<Type const*> const& outermost) {
    // The length counts the terminating zero that .asciz adds: a name of 31 characters takes 32
    // bytes and is aligned to 32, one of 30 is not. A long name ignores its nameAlignment option.
    constexpr std::size_t longName = 32;
    std::vector<Type const*> types = namingOrder(outermost);
    std::reverse(types.begin(), types.end());
    auto const isLong = [](Type const* type) { return type->fullName().size() + 1 >= longName; };

    out_.blankLine();
    // The raw strings leave their backslashes to the generated file, where they are escapes within
    // the asm text. The flags make the section allocated, writable and kept by the linker even if
    // nothing refers to it; .popsection returns the assembler to the section it was in.
    out_.write(R"(asm(".pushsection .kiv.type, \"awR\", %progbits\n")");
    for (Type const* const type : types) {
      if (isLong(type)) {
        out_.write(R"(    ".balign ${bytes}\n")", {{"bytes", std::to_string(longName)}});
      } else if (type->has("nameAlignment")) {
        out_.write(R"(    ".balign ${bytes}\n")", {{"bytes", type->options.at("nameAlignment")}});
      }
      out_.write(R"(    ".asciz \"${name}\"\n")", {{"name", type->fullName()}});
    }
    out_.write(R"(    ".popsection");)");
  }

  Writer out_;
};

}  // namespace

std::string emitSource(Unit const& unit) { return SourceWriter().run(unit); }

}  // namespace Generator
