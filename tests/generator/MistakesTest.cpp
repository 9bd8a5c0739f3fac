/*
 * Feeds faulty unit definitions to the generator's loader and compares the whole complaint, so
 * that the reported file, the line and the wording are all pinned. A fixture writes the text under
 * test as A.kiv into a scratch folder, loads it, and turns the thrown error into a string without
 * the folder. One test wraps short type declarations in a namespace, where line numbers follow
 * from the wrapping; the other writes whole units and the files they import.
 */
#include <Loader.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

struct DefinitionMistake : testing::Test {
  DefinitionMistake() { fs::create_directories(folder); }
  // The whole folder goes after a test, so that units written for one test cannot be imported in
  // the next.
  ~DefinitionMistake() override { fs::remove_all(folder); }

  void write(std::string const& name, std::string const& text) {
    // The stream is a temporary, closed at the end of the statement, so the text is written out
    // before the loader opens the file.
    std::ofstream(folder / name) << text;
  }

  /// The complaint about the file "A.kiv" with that text, without the folder; empty if none.
  std::string complaintAbout(std::string const& text) {
    write("A.kiv", text);
    try {
      Generator::Loader({folder}).load(folder / "A.kiv", {"A.kiv", 1});
      return "";
    } catch (Generator::Error const& error) {
      // The message must begin with the folder as it was passed in; the extra one is the slash
      // after it. With "/tmp/definitions-42" the first 20 characters go.
      return std::string(error.what()).substr(folder.string().size() + 1);
    }
  }

  /// Takes the lines of `types` as those from 2 on, with a comment wherever a `#` stands.
  std::string complaintAboutTypes(std::string const& types) {
    std::string text = "unit A; namespace N {\n";
    for (char const c : types) text += c == '#' ? "/// Said.\n" : std::string(1, c);
    // The line break before the brace ends a string left open in `types`. An unclosed "value V {"
    // takes this brace as its own, so the loader then meets the end of the file.
    return complaintAbout(text + "\n}\n");
  }

  // Declared last, yet set before the constructor's body uses it. The process id keeps test
  // processes that run at once out of each other's folder.
  fs::path const folder = fs::temp_directory_path() / ("definitions-" + std::to_string(getpid()));
};

// Some rows sit just beside a check. 4294967298 is 2^32 + 2 and would pass as id 2 if it wrapped.
// A queue with id 2 fails on the id of its metadata, while with id 3 it gets as far as the
// complaint about its kind.
TEST_F(DefinitionMistake, InATypeIsReportedWithFileLineAndReason) {
  // Each `#` takes a line.
  std::pair<char const*, char const*> const rows[] = {
      {"struct S {}", "2: expected enum, value, object, machine or entity, found 'struct'"},
      {"#value V { #2 a: U8 }", "4: expected ';', found '}'"},
      {"#value V { #a: U8; }", "4: expected a whole number of 32 bits, found 'a'"},
      {"#value V { #4294967298 a: U8; }",
       "4: expected a whole number of 32 bits, found '4294967298'"},
      {"#value V {",
       "4: expected enum, value, object, machine or entity, found the end of the file"},
      {"#value V { private \"int a; }", "3: the string does not end on its line"},
      {"#value V { padding 3; }", "3: padding must follow a field"},
      {"value V {}", "2: 'V' has no /// comment"},
      {"#value V { 2 a: U8; }", "3: 'a' has no /// comment"},
      {"#value V {} #value V {}", "4: 'N::V' is declared twice"},
      {"#value V { #2 a: W; } #value W {}", "4: unknown type 'W'"},
      {"#value V { #2 a: V; }", "4: a value cannot hold itself"},
      {"#value V { #3 a: U8; #3 b: U8; }", "5: the id of 'b' must be above 3 and below 65536"},
      {"#entity E(name) { #2 a: U8; }", "4: the id of 'a' must be above 257 and below 65536"},
      {"#value V { #2 a: U8; #3 a: U8; }", "5: the name 'a' is taken"},
      {"#entity E(name) { #258 parent: U8; }", "4: the name 'parent' is taken"},
      {"#enum E { #0 a;\n#0 b; }", "6: the name or the number of 'b' is taken"},
      {"#enum E { #0 a; 1 b; }", "4: 'b' has no /// comment"},
      {"#value V [factory] {}", "3: the option 'factory' does not apply here"},
      {"#value V [size] {}", "3: the option 'size' needs a number"},
      {"#value V { #2 a: U8 [offset = many]; }", "4: the option 'offset' needs a number"},
      {"#value V [bare] {}", "3: a bare value has one field"},
      {"#value V { #2 a: U8 = 256; }", "4: '256' is no value of 'U8'"},
      {"#value V { #2 a: const U8; }", "4: a constant needs a value"},
      {"#value V { #2 a: U8 [range = 1..2]; }",
       "4: a range runs between two constants of the field's type"},
      {"#value V { #2 a: U8; #3 b: bit 8 of a; }", "5: 'a' has no settable bit 8"},
      {"#value V { #2 a: queue of U8; }",
       "4: the id of 'aMetadata' must be above 1 and below 65536"},
      {"#value V { #3 a: queue of U8; }", "4: 'V' cannot have an attribute of this kind"},
      {"#value V {} #entity E : V {}", "4: 'V' cannot be the base of 'E'"},
      {"#entity E {}", "3: 'E' needs a parameter"},
      {"#entity E(key) {}", "3: the parameter 'key' names no plain attribute"},
      {"#entity E(name) { #258 a: E; }", "4: 'E' can only be held by reference"},
      {"#entity E(name) { #258 a: reference U8; }", "4: 'U8' is a value"},
      {"#entity E(name) { #258 a: S32 [counter]; }", "4: a counter is unsigned"},
      {"#entity E(name) { #258 a: references E by id; }", "4: 'id' is not a key of 'E'"},
      {"#entity E(name) { #258 a: owns E by name; }", "4: 'E' cannot own 'E'"},
      {"#entity E(name) { #258 a: map double to U8; }",
       "4: 'double' cannot be a key: it needs an order and a hash"},
      {"#value V [unlogged] {} #entity E(name) { #258 a: V; }",
       "5: 'a' cannot travel in the attribute log"},
      {"#machine M(kivFwkActivity) {}", "3: a machine watches one input"},
      {"#entity E(name) { #258 a: map U8 to U8; } #machine M(kivFwkActivity) { #130 in: watches "
       "E.a with f; #131 f: function(key: bool); }",
       "6: 'f' is no function of the collection's key"},
  };
  for (auto const& [types, complaint] : rows) {
    EXPECT_EQ(complaintAboutTypes(types), std::string("A.kiv:") + complaint) << types;
  }
}

// The first row loads without complaint, which shows that the scratch imports work and that a
// nested namespace sees the types of the outer one. A mistake in an imported unit is reported at
// that unit's own file and line, not at the import.
TEST_F(DefinitionMistake, InAUnitOrItsImportsIsReportedWhereItStands) {
  write("Broken.kiv", "unit Broken;\n\nnamespace N { value V {} }");
  write("Circle.kiv", "unit Circle;\nimport A;");
  write("Sound.kiv", "unit Sound; namespace N {\n/// Said.\nvalue V {} }");
  std::pair<char const*, char const*> const rows[] = {
      {"unit A; import Sound; namespace N::Inner {\n/// Said.\nvalue W : V {} }", ""},
      {"namespace N {}", "A.kiv:1: expected 'unit', found 'namespace'"},
      {"unit A [afterLoad = f];",
       "A.kiv:1: 'afterLoad' names a function in the namespace of the unit's last type"},
      {"unit A;\nimport Absent;", "A.kiv:2: there is no definition 'Absent' to import"},
      {"unit A; import Broken;", "Broken.kiv:3: 'V' has no /// comment"},
      {"unit A; import Circle;", "Circle.kiv:2: the imports go round in a circle"},
  };
  for (auto const& [text, complaint] : rows) EXPECT_EQ(complaintAbout(text), complaint) << text;
}

}  // namespace
