// Collects generated text from patterns, in which `${name}` stands for a variable.
#pragma once

#include "Tree.h"

#include <string_view>

namespace Generator {

using Variables = std::map<std::string, std::string>;

class Writer {
 public:
  /// Appends the pattern's lines at the current indentation. A newline at its start is dropped, so
  /// that a raw string can begin on a line of its own.
  void write(std::string_view pattern, Variables const& variables = {});
  void write(Comment const& comment);
  void blankLine();
  void indent(int spaces) { indentation_ += spaces; }

  /// Closes the namespace that is open and opens another, or none for the empty name.
  void nameSpaceIs(std::string const& name);

  std::string const& text() const { return text_; }

 private:
  void line(std::string_view text);

  std::string text_;
  std::string nameSpace_;
  int indentation_ = 0;
};

/// The pattern with its variables replaced. One that is not given is a fault in the generator.
std::string expand(std::string_view pattern, Variables const& variables);

}  // namespace Generator
