// Cuts a definition into tokens. A `///` comment belongs to the token behind it; `//` is dropped.
#pragma once

#include "Tree.h"

namespace Generator {

struct Token {
  enum Kind { word, number, string, symbol, end };

  Kind kind = end;
  /// A word may hold "::". A string is without its quotes.
  std::string text;
  Location where;
  Comment comment;
};

/// The last token is of the kind `end`.
std::vector<Token> tokenize(std::string const& file, std::string const& text);

}  // namespace Generator
