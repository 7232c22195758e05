#include "terminal/table.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "terminal/color.h"

namespace terminal {
namespace {

bool isPlainAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c != '\x1B' && static_cast<unsigned char>(c) < 0x80; });
}

// Code points without colour sequences; an invalid byte counts as one.
size_t width(const std::string& text) {
  // The usual cell, plain ASCII, takes one column per byte.
  if (isPlainAscii(text)) return text.size();
  const std::string plain = Decolorize(text);
  size_t count = 0;
  for (size_t i = 0; i < plain.size(); ++count) {
    i += base::utf8::decodeRune(std::string_view(plain).substr(i)).width;
  }
  return count;
}

}  // namespace

PrintableTable::PrintableTable(std::ostream& writer, std::vector<std::string> headers)
    : writer_(writer), headers_(std::move(headers)), maxSizes_(headers_.size(), 0) {}

void PrintableTable::Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

void PrintableTable::Print() {
  raiseWidths(headers_);
  for (const auto& row : rows_) raiseWidths(row);
  // Lines are laid out in one buffer, written whenever it holds enough.
  constexpr size_t kChunk = 64 << 10;
  std::string out;
  out.reserve(kChunk + 4096);
  auto writeOut = [&] {
    writer_.write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
  };
  if (!headerPrinted_) {
    appendLine(out, headers_, true);
    headerPrinted_ = true;
  }
  for (const auto& row : rows_) {
    appendLine(out, row, false);
    if (out.size() >= kChunk) writeOut();
  }
  writeOut();
  rows_.clear();
  writer_.flush();
}

void PrintableTable::raiseWidths(const std::vector<std::string>& cells) {
  // Cells beyond the headers have no width to keep: they are never padded.
  for (size_t i = 0; i < cells.size() && i < maxSizes_.size(); ++i) {
    maxSizes_[i] = std::max(maxSizes_[i], width(cells[i]));
  }
}

void PrintableTable::appendLine(std::string& out, const std::vector<std::string>& cells, bool isHeader) const {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (isHeader) appendCell(out, i, HeaderColor(cells[i]));
    else if (i == 0) appendCell(out, i, TableContentHeaderColor(cells[i]));
    else appendCell(out, i, cells[i]);
  }
  out += '\n';
}

void PrintableTable::appendCell(std::string& out, size_t column, const std::string& text) const {
  out += text;
  if (column + 1 < headers_.size()) out.append(maxSizes_[column] - width(text), ' ');
  out += "   ";
}

}  // namespace terminal
