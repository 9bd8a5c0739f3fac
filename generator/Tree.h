// A definition file as a plain tree. The parser fills in what is written, the checker the rest.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Generator {

struct Location {
  std::string file;
  int line = 0;
};

/// A mistake in a definition. Its text is "file:line: message".
struct Error : std::runtime_error {
  Error(Location const& where, std::string const& message)
      : std::runtime_error(where.file + ":" + std::to_string(where.line) + ": " + message) {}
};

/// The lines of a `///` comment, without the slashes.
using Comment = std::vector<std::string>;

/// `[name, name = value]`. An option without a value maps to the empty string.
using Options = std::map<std::string, std::string>;

struct Type;

struct TypeUse {
  /// As written.
  std::string name;
  bool isReference = false;
  bool isConst = false;
  Type const* type = nullptr;
};

struct Attribute;

struct Parameter {
  std::string name;
  TypeUse type{};
  /// For a constructor's parameter, the attribute that keeps it; null for the framework's own.
  Attribute const* attribute = nullptr;
};

enum class Kind {
  scalar,
  constant,
  computed,
  bit,
  function,
  input,
  ownedChild,
  queueMetadata,
  control,
  // The collections:
  valueMap,
  sortedMap,
  valueSet,
  referenceSet,
  ownedSet,
  queue,
  table,
};

struct Attribute {
  Location where;
  Comment comment;
  int id = 0;
  std::string name;
  Kind kind = Kind::scalar;
  TypeUse value;
  TypeUse key;
  /// The element's attribute that is its key.
  std::string keyName;
  /// The attribute that this one draws on: a bit's number, a view's value, an input's watched
  /// collection, a control's table, the queue of a queue's metadata.
  std::string source;
  /// A bit's position, a view's field, an input's handler.
  std::string detail;
  /// As written, and as C++.
  std::string initial;
  std::string initialCode;
  std::vector<Parameter> parameters;
  Options options;
  /// Bytes of padding that follow it.
  int padding = 0;

  Type const* owner = nullptr;
  std::size_t index = 0;
  bool isParameter = false;

  bool has(std::string const& option) const { return options.contains(option); }
  bool isCollection() const { return kind >= Kind::valueMap; }
  bool isStored() const {
    return kind == Kind::scalar || kind == Kind::ownedChild || isCollection();
  }
  bool isSettable() const {
    if (kind == Kind::scalar) return !isParameter || has("settable");
    return isStored() || kind == Kind::bit || kind == Kind::queueMetadata;
  }
};

struct Literal {
  Location where;
  Comment comment;
  std::string name;
  long long number = 0;
};

/// A declaration that is copied into the class, for the hand-written code beside it.
struct Verbatim {
  Comment comment;
  bool isPublic = false;
  std::string code;
};

enum class Category { builtin, enumeration, value, object, machine, entity };

struct Unit;

struct Type {
  Location where;
  Comment comment;
  Category category = Category::builtin;
  std::string nameSpace;
  std::string name;
  /// The header of a type that is written by hand.
  std::string header;
  TypeUse base;
  std::vector<Parameter> parameters;
  std::deque<Attribute> attributes;
  std::vector<Literal> literals;
  std::vector<std::unique_ptr<Type>> nested;
  std::vector<Verbatim> verbatim;
  Options options;

  Type const* encloser = nullptr;
  /// The number of the encloser's attributes in front of it.
  std::size_t position = 0;
  /// How C++ spells one of the framework's types.
  std::string spelling;
  /// The number of bases below `Kiv::Entity`, itself included.
  int depth = 0;
  bool isOwnedInUnit = false;

  bool has(std::string const& option) const { return options.contains(option); }
  bool isCounted() const { return category >= Category::object; }
  bool isEntity() const { return category == Category::entity; }
  bool isGenerated() const { return header.empty() && spelling.empty(); }
  bool isNamed() const { return isEntity() && !parameters.empty() && !parameters[0].attribute; }
  bool isLogged() const { return (isEntity() || category == Category::value) && !has("unlogged"); }
  /// With the enclosing type, without the namespace.
  std::string scopedName() const { return encloser ? encloser->name + "::" + name : name; }
  std::string fullName() const {
    return nameSpace.empty() ? scopedName() : nameSpace + "::" + scopedName();
  }

  /// An attribute of its own or of a base; null if there is none.
  Attribute const* find(std::string const& attributeName) const {
    for (Attribute const& attribute : attributes) {
      if (attribute.name == attributeName) return &attribute;
    }
    return base.type ? base.type->find(attributeName) : nullptr;
  }
};

struct Import {
  Location where;
  std::string name;
  Unit const* unit = nullptr;
};

struct Unit {
  Location where;
  Comment comment;
  /// Of the generated header, without its ending, such as "Lag/HwLag".
  std::string path;
  Options options;
  std::vector<Import> imports;
  std::vector<std::unique_ptr<Type>> types;
};

}  // namespace Generator
