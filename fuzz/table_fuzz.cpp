// The table the list command prints. The first byte turns colours on (odd)
// or off; the rest is lines of cells separated by tabs, the first line the
// header. Printing must end in bounded output for any cells, and cells
// without escape sequences must come out padded to the widest cell of
// their column (counted in code points, an invalid byte as one), every
// column but the last followed by three spaces.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "fuzz_support.h"
#include "terminal/color.h"
#include "terminal/table.h"

namespace {

size_t codePoints(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) i += base::utf8::decodeRune(text.substr(i)).width;
  return count;
}

std::string expectedPlainTable(const std::vector<std::vector<std::string>>& lines) {
  const size_t columns = lines.front().size();
  std::vector<size_t> widths(columns, 0);
  for (const auto& cells : lines) {
    for (size_t i = 0; i < cells.size() && i < columns; ++i) widths[i] = std::max(widths[i], codePoints(cells[i]));
  }
  std::string out;
  for (const auto& cells : lines) {
    for (size_t i = 0; i < cells.size(); ++i) {
      out += cells[i];
      if (i + 1 < columns) out.append(widths[i] - codePoints(cells[i]), ' ');
      out += "   ";
    }
    out += '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool colours = (data[0] & 1) != 0;
  terminal::HostAskedForColors = colours ? "true" : "false";
  terminal::ApplyColorDecision();

  std::vector<std::vector<std::string>> lines;
  for (const auto& line : fuzz::split(fuzz::asText(data + 1, size - 1), '\n')) lines.push_back(fuzz::split(line, '\t'));

  std::ostringstream out;
  terminal::PrintableTable table(out, lines.front());
  for (size_t i = 1; i < lines.size(); ++i) table.Add(lines[i]);
  table.Print();

  // Padding never exceeds the widest cell, and colours add a bounded amount.
  const size_t bound = (size + 64) * (lines.size() + 1) * 4 + lines.size() * lines.front().size() * 32;
  fuzz::require(out.str().size() <= bound, "the table's size is bounded by its cells");

  const bool plain = fuzz::asText(data + 1, size - 1).find('\x1b') == std::string_view::npos;
  if (!colours && plain) {
    fuzz::require(out.str() == expectedPlainTable(lines), "cells are padded to the widest of their column",
                  out.str());
  }
  return 0;
}
