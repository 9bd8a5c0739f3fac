/*
 * Turns the token list of one definition into a `Unit` tree by recursive descent, with a method
 * for each construct of the language. Control runs from `unit` through `nameSpace` and `type` to
 * `member`, which comes back to `type` for a nested one. All of them share the cursor `at_`, so
 * the order of calls is the grammar itself. `accept` takes a token if it matches, while `need` and
 * `next` raise `Error` if it does not. Types are kept as names here, and `TypeUse::type` stays
 * null.
 */
#include "Parser.h"

#include "Lexer.h"

#include <charconv>

namespace Generator {
namespace {

// The words that begin a type. `startsType` tests against these keys before `type` calls `at`, so
// an unknown word ends in an `Error` with its place and not in `std::out_of_range`.
std::map<std::string, Category> const categories = {
    {"enum", Category::enumeration}, {"value", Category::value},   {"object", Category::object},
    {"machine", Category::machine},  {"entity", Category::entity},
};

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  std::unique_ptr<Unit> unit() {
    auto unit = std::make_unique<Unit>();
    // Place and comment are read before `need` moves the cursor, because they belong to the first
    // token of the declaration.
    unit->where = peek().where;
    unit->comment = peek().comment;
    need("unit");
    unit->path = word();
    while (accept("/")) unit->path += "/" + word();
    unit->options = options();
    need(";");
    while (accept("import")) {
      // Braces evaluate from left to right, so the place is that of the name, read before `word`
      // steps past it.
      unit->imports.push_back({peek().where, word()});
      need(";");
    }
    while (peek().kind != Token::end) nameSpace(*unit);
    return unit;
  }

 private:
  void nameSpace(Unit& unit) {
    need("namespace");
    std::string const name = word();
    need("{");
    while (!accept("}")) unit.types.push_back(type(name));
  }

  // Reads one type, at the top level or nested. `extern` is not among the words that `startsType`
  // knows, so `member` does not come here for it and only a type directly in a namespace can be
  // `extern`.
  std::unique_ptr<Type> type(std::string const& nameSpace) {
    auto type = std::make_unique<Type>();
    type->where = peek().where;
    type->comment = peek().comment;
    type->nameSpace = nameSpace;
    if (accept("extern")) type->header = next(Token::string, "a header's name");
    if (!startsType()) fail("enum, value, object, machine or entity");
    type->category = categories.at(word());
    type->name = word();
    // A type with a header is only named: it ends at the semicolon, without parameters, base,
    // options or body.
    if (!type->header.empty()) {
      need(";");
      return type;
    }
    // Only the names of the parameters are written here, so their types stay empty.
    if (accept("(")) list(")", [&] { type->parameters.push_back({word()}); });
    if (accept(":")) type->base.name = word();
    type->options = options();
    need("{");
    while (!accept("}")) {
      type->category == Category::enumeration ? literal(*type) : member(*type);
    }
    return type;
  }

  void literal(Type& enumeration) {
    // A reference into `tokens_` stays valid while the cursor moves, since the list does not
    // change after construction.
    Token const& first = peek();
    int const number = integer();
    enumeration.literals.push_back({first.where, first.comment, word(), number});
    need(";");
  }

  // Reads one member of a type that is not an enumeration. A nested type ends with its own brace
  // and returns early; the other forms share the semicolon at the end.
  void member(Type& owner) {
    Token const& first = peek();
    if (startsType()) {
      owner.nested.push_back(type(owner.nameSpace));
      // The address holds, because the encloser is already on the heap in its `unique_ptr` and
      // only that pointer moves.
      owner.nested.back()->encloser = &owner;
      // With two attributes read so far the position is 2, which places the nested type between
      // the second and the third.
      owner.nested.back()->position = owner.attributes.size();
      return;
    }
    if (accept("public") || accept("private")) {
      owner.verbatim.push_back(
          {first.comment, first.text == "public", next(Token::string, "a C++ declaration")});
    } else if (accept("padding")) {
      if (owner.attributes.empty()) throw Error(first.where, "padding must follow a field");
      // Goes to the attribute read last. After a queue that is the queue itself, as its metadata
      // is put in front of it. A second `padding` replaces the first.
      owner.attributes.back().padding = integer();
    } else {
      attribute(owner);
    }
    need(";");
  }

  void attribute(Type& owner) {
    Attribute attribute;
    attribute.where = peek().where;
    attribute.comment = peek().comment;
    attribute.id = integer();
    attribute.name = word();
    need(":");
    kind(attribute);
    if (accept("=")) initial(attribute);
    attribute.options = options();
    // The metadata must be made before the queue is moved from, and comes first so that the ids
    // stay in order.
    if (attribute.kind == Kind::queue) owner.attributes.push_back(metadataOf(attribute));
    owner.attributes.push_back(std::move(attribute));
  }

  /// A queue takes two ids: the one in front of its own is that of its indexes.
  static Attribute metadataOf(Attribute const& queue) {
    Attribute metadata;
    metadata.where = queue.where;
    metadata.comment = {" The first and the next index of `" + queue.name + "`."};
    // A queue `log` with id 5 yields `logMetadata` with id 4, so a definition has to leave the id
    // before a queue's free.
    metadata.id = queue.id - 1;
    metadata.name = queue.name + "Metadata";
    metadata.kind = Kind::queueMetadata;
    metadata.value.name = "Kiv::QueueMetadata";
    metadata.source = queue.name;
    return metadata;
  }

  // Tries each group of keywords in turn. A group that returns false has taken no token, so the
  // next can start from the same place. What matches none is a plain type and keeps the default
  // kind, `scalar`.
  void kind(Attribute& attribute) {
    if (collectionKind(attribute) || derivedKind(attribute)) return;
    if (accept("const")) attribute.kind = Kind::constant;
    attribute.value = typeUse();
  }

  bool collectionKind(Attribute& attribute) {
    // `map` is only looked at here, so that `need` takes it in both forms, and `sorted` without
    // `map` is an error.
    if (bool const sorted = accept("sorted"); sorted || peek().text == "map") {
      need("map");
      attribute.kind = sorted ? Kind::sortedMap : Kind::valueMap;
      attribute.key = typeUse();
      need("to");
      attribute.value = typeUse();
    } else if (accept("queue")) {
      need("of");
      attribute.kind = Kind::queue;
      attribute.key.name = "U32";
      attribute.value = typeUse();
    } else if (accept("values")) {
      keyed(attribute, Kind::valueSet, typeUse());
    } else if (accept("table")) {
      need("of");
      keyed(attribute, Kind::table, typeUse());
    } else if (accept("references")) {
      keyed(attribute, Kind::referenceSet, referent());
    } else if (accept("owns")) {
      attribute.kind = Kind::ownedChild;
      attribute.value = {word(), true};
      // Without `by` this is a single child. With it, `keyed` receives a copy of the value, so
      // assigning that back to the same field does no harm.
      if (peek().text == "by") keyed(attribute, Kind::ownedSet, attribute.value);
    } else {
      return false;
    }
    return true;
  }

  // The caller's argument has already read the element's type, so the cursor stands at `by`.
  void keyed(Attribute& attribute, Kind kind, TypeUse element) {
    attribute.kind = kind;
    attribute.value = std::move(element);
    need("by");
    attribute.keyName = word();
  }

  bool derivedKind(Attribute& attribute) {
    if (accept("computed")) {
      attribute.kind = Kind::computed;
      attribute.value = typeUse();
    } else if (accept("bit")) {
      attribute.kind = Kind::bit;
      attribute.value.name = "bool";
      // `bit 3 of flags` gives the detail "3" and the source "flags".
      attribute.detail = std::to_string(integer());
      need("of");
      attribute.source = word();
    } else if (accept("function")) {
      attribute.kind = Kind::function;
      need("(");
      list(")", [&] {
        std::string const name = word();
        need(":");
        attribute.parameters.push_back({name, typeUse()});
      });
    } else if (accept("watches")) {
      attribute.kind = Kind::input;
      // An input holds its watched object as a const reference. `watches Port.members with
      // onMember` sets the value to Port, the source to members and the detail to onMember.
      attribute.value = {word(), true, true};
      need(".");
      attribute.source = word();
      need("with");
      attribute.detail = word();
    } else if (accept("control")) {
      attribute.kind = Kind::control;
      attribute.value = {"KivDrelk::CollectionControl", true};
      need("of");
      attribute.source = word();
    } else {
      return false;
    }
    return true;
  }

  // A computed attribute names where its value comes from, as `source.field`; any other takes one
  // constant.
  void initial(Attribute& attribute) {
    if (attribute.kind != Kind::computed) {
      attribute.initial = constant();
      return;
    }
    attribute.source = word();
    need(".");
    attribute.detail = word();
  }

  TypeUse typeUse() { return accept("reference") ? referent() : TypeUse{word()}; }

  TypeUse referent() {
    // Read in a statement of its own, because `const` stands before the name but comes after it in
    // `TypeUse`.
    bool const isConst = accept("const");
    return {word(), true, isConst};
  }

  Options options() {
    Options options;
    if (!accept("[")) return options;
    list("]", [&] {
      // The lookup creates the entry, so an option without a value is present and empty. `range =
      // 1..9` is stored as "1..9", which `boundsOf` splits again. A name given twice with values
      // keeps the last.
      std::string& value = options[word()];
      if (accept("=")) value = constant();
      if (accept("..")) value += ".." + constant();
    });
    return options;
  }

  /// Items between commas, up to and including `closer`.
  template <class Item>
  void list(std::string const& closer, Item const& item) {
    if (accept(closer)) return;
    do {
      item();
    } while (accept(","));
    need(closer);
  }

  bool startsType() const { return peek().kind == Token::word && categories.contains(peek().text); }

  std::string constant() { return peek().kind == Token::number ? tokens_[at_++].text : word(); }

  // Reads the token's whole text as a decimal `int`. 2147483648 is out of range and "12ab" stops
  // early; both fail before the cursor moves, so the error names the offending token.
  int integer() {
    std::string const& text = peek().text;
    int number = 0;
    auto const [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || stop != text.data() + text.size())
      fail("a whole number of 32 bits");
    ++at_;
    return number;
  }

  std::string word() { return next(Token::word, "a name"); }

  std::string next(Token::Kind kind, std::string const& what) {
    if (peek().kind != kind) fail(what);
    return tokens_[at_++].text;
  }

  bool accept(std::string const& text) {
    // A string's contents never count as a keyword or a mark, even if they read "}".
    if (peek().text != text || peek().kind == Token::string) return false;
    ++at_;
    return true;
  }

  void need(std::string const& text) {
    if (!accept(text)) fail("'" + text + "'");
  }

  [[noreturn]] void fail(std::string const& wanted) const {
    std::string const found = peek().kind == Token::end ? peek().text : "'" + peek().text + "'";
    throw Error(peek().where, "expected " + wanted + ", found " + found);
  }

  // Has no check of bounds: it relies on the list ending with an `end` token, at which `unit`
  // stops.
  Token const& peek() const { return tokens_[at_]; }

  std::vector<Token> tokens_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<Unit> parse(std::string const& file, std::string const& text) {
  return Parser(tokenize(file, text)).unit();
}

}  // namespace Generator
