/*
 * Cuts text into tokens line by line, so no token spans two lines. tokenize drops white space and
 * `//` comments and gathers `///` lines until a token follows; take cuts a token off the front of
 * the rest of the line, which shrinks until it is empty.
 */
#include "Lexer.h"

#include <cctype>
#include <sstream>
#include <utility>

namespace Generator {
namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool isWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

/// Takes one token from the front of `rest`, which starts with no white space.
Token take(std::string_view& rest, Location const& where) {
  // Reading past the end gives '\0', which continues no token, so the lookahead below needs no
  // bounds check.
  auto const at = [&rest](std::size_t index) { return index < rest.size() ? rest[index] : '\0'; };
  Token::Kind kind = Token::symbol;
  std::size_t length = 1;
  if (isDigit(at(0)) || (at(0) == '-' && isDigit(at(1)))) {
    // A point joins the number just when a digit follows, so `1..5` gives `1`, `..` and `5`.
    kind = Token::number;
    while (isWordCharacter(at(length)) || (at(length) == '.' && isDigit(at(length + 1)))) ++length;
  } else if (isWordCharacter(at(0))) {
    kind = Token::word;
    while (isWordCharacter(at(length)) || rest.substr(length).starts_with("::")) {
      length += at(length) == ':' ? 2 : 1;
    }
  } else if (at(0) == '"') {
    kind = Token::string;
    // Without a closing quote find returns npos, and adding 1 wraps it to 0. A backslash does not
    // escape a quote.
    length = rest.find('"', 1) + 1;
    if (length == 0) throw Error(where, "the string does not end on its line");
  } else if (rest.starts_with("..")) {
    length = 2;
  }
  std::string_view const text =
      kind == Token::string ? rest.substr(1, length - 2) : rest.substr(0, length);
  rest.remove_prefix(length);
  return {kind, std::string(text), where, {}};
}

}  // namespace

std::vector<Token> tokenize(std::string const& file, std::string const& text) {
  std::vector<Token> tokens;
  Comment comment;
  Location where{file, 0};
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    ++where.line;
    for (std::string_view rest = line; !rest.empty();) {
      if (rest.starts_with("//")) {
        if (rest.starts_with("///")) comment.emplace_back(rest.substr(3));
        break;
      }
      if (std::isspace(static_cast<unsigned char>(rest[0]))) {
        rest.remove_prefix(1);
        continue;
      }
      tokens.push_back(take(rest, where));
      tokens.back().comment = std::exchange(comment, {});
    }
  }
  tokens.push_back({Token::end, "the end of the file", where, {}});
  return tokens;
}

}  // namespace Generator
