/*
 * Fills in patterns and gathers the resulting lines in one growing text. What a `Writer` appends
 * passes through `line` for its indentation, or is a bare newline.
 */
#include "Writer.h"

#include <sstream>

namespace Generator {

std::string expand(std::string_view pattern, Variables const& variables) {
  std::string text;
  for (auto start = pattern.find("${"); start != pattern.npos; start = pattern.find("${")) {
    auto const end = pattern.find('}', start);
    std::string const name(pattern.substr(start + 2, end - start - 2));
    if (!variables.contains(name)) throw std::logic_error("no variable '" + name + "'");
    // A replaced value is not searched again, so a `${` inside it stays as it is.
    text.append(pattern.substr(0, start)).append(variables.at(name));
    pattern.remove_prefix(end + 1);
  }
  return text.append(pattern);
}

void Writer::write(std::string_view pattern, Variables const& variables) {
  if (pattern.starts_with('\n')) pattern.remove_prefix(1);
  // Variables are replaced before the split, so each line of a value with several lines is
  // indented too.
  std::istringstream lines(expand(pattern, variables));
  for (std::string text; std::getline(lines, text);) line(text);
}

void Writer::write(Comment const& comment) {
  for (std::string const& text : comment) line("///" + text);
}

void Writer::blankLine() {
  // Avoids a second blank line in a row, and one after a line that ends in a colon.
  if (!text_.ends_with("\n\n") && !text_.ends_with(":\n")) text_ += '\n';
}

void Writer::line(std::string_view text) {
  if (!text.empty()) text_.append(static_cast<std::size_t>(indentation_), ' ').append(text);
  text_ += '\n';
}

void Writer::nameSpaceIs(std::string const& name) {
  blankLine();
  if (name == nameSpace_) return;
  if (!nameSpace_.empty()) line("}  // namespace " + nameSpace_ + (name.empty() ? "" : "\n"));
  if (!name.empty()) line("namespace " + name + " {\n");
  nameSpace_ = name;
}

}  // namespace Generator
