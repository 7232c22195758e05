/*
 * Lays out rows of text in padded columns and writes them to a stream. Add only queues; Print
 * first measures the header and the queued rows, then appends line after line to a buffer, padded
 * to the widest cells seen, and empties the queue. The measured widths pass from raiseWidths to
 * appendLine in one flat vector, so both have to walk rows and cells in the same order.
 */
#include "terminal/table.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "terminal/color.h"

namespace terminal {
namespace {

bool isPlainAscii(std::string_view text) {
  // ESC is below 0x80 but may start a colour sequence, so it is excluded. Without the cast, a byte
  // such as 0xC3 would be negative where char is signed and pass as ASCII.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c != '\x1B' && static_cast<unsigned char>(c) < 0x80; });
}

// Code points without colour sequences; an invalid byte counts as one.
size_t width(std::string_view text) {
  // The usual cell, plain ASCII, takes one column per byte.
  if (isPlainAscii(text)) return text.size();
  // A green "ok" has 13 bytes as written and 2 here.
  const std::string plain = Decolorize(text);
  size_t count = 0;
  for (size_t i = 0; i < plain.size(); ++count) {
    // The step has to be at least one byte, or the loop would not end.
    i += base::utf8::decodeRune(std::string_view(plain).substr(i)).width;
  }
  return count;
}

}  // namespace

PrintableTable::PrintableTable(std::ostream& writer, std::vector<std::string> headers)
    : writer_(writer), columns_(headers.size()), maxSizes_(headers.size(), 0) {
  // Opened even when there are no headers, because Print reads row 0 of headers_ regardless.
  headers_.addRow();
  for (const auto& header : headers) headers_.addCell(header);
}

void PrintableTable::Add(std::vector<std::string> row) {
  rows_.addRow();
  for (const auto& cell : row) rows_.addCell(cell);
}

void PrintableTable::Add(CellRows&& rows, std::span<const size_t> which) {
  // Moving replaces rows_, so it is allowed only while nothing is queued and `which` is exactly 0,
  // 1, 2 and so on. A selection such as 2, 0 is copied below.
  bool everyRowInOrder = rows_.rows() == 0 && which.size() == rows.rows();
  for (size_t i = 0; i < which.size() && everyRowInOrder; ++i) everyRowInOrder = which[i] == i;
  if (everyRowInOrder) {
    rows_ = std::move(rows);
    return;
  }
  // Each index has to name a row of `rows`; one given twice queues its row twice.
  for (const size_t row : which) {
    rows_.addRow();
    for (size_t column = 0; column < rows.cells(row); ++column) rows_.addCell(rows.cell(row, column));
  }
}

void PrintableTable::Print() {
  raiseWidths(headers_, 0, nullptr);
  // Each cell's width is counted once; a coloured cell's again as written.
  std::vector<size_t> widths;
  for (size_t row = 0; row < rows_.rows(); ++row) raiseWidths(rows_, row, &widths);
  // Lines are laid out in one buffer, written whenever it holds enough.
  constexpr size_t kChunk = 64 << 10;
  std::string out;
  // A line of up to 4096 bytes that crosses kChunk still fits without the buffer growing.
  out.reserve(kChunk + 4096);
  auto writeOut = [&] {
    writer_.write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
  };
  if (!headerPrinted_) {
    appendLine(out, headers_, 0, true, nullptr);
    headerPrinted_ = true;
  }
  const size_t* rowWidths = widths.data();
  for (size_t row = 0; row < rows_.rows(); ++row) {
    appendLine(out, rows_, row, false, rowWidths);
    // Rows of 2, 0 and 3 cells start at offsets 0, 2 and 2.
    rowWidths += rows_.cells(row);
    if (out.size() >= kChunk) writeOut();
  }
  writeOut();
  rows_.clear();
  writer_.flush();
}

void PrintableTable::raiseWidths(const CellRows& rows, size_t row, std::vector<size_t>* widths) {
  for (size_t i = 0; i < rows.cells(row); ++i) {
    const size_t cellWidth = width(rows.cell(row, i));
    // Cells beyond the headers have no width to keep: they are never padded.
    if (i < maxSizes_.size()) maxSizes_[i] = std::max(maxSizes_[i], cellWidth);
    if (widths != nullptr) widths->push_back(cellWidth);
  }
}

void PrintableTable::appendLine(std::string& out, const CellRows& rows, size_t row, bool isHeader,
                                const size_t* widths) const {
  for (size_t i = 0; i < rows.cells(row); ++i) {
    const std::string_view cell = rows.cell(row, i);
    if (isHeader) {
      appendCell(out, i, HeaderColor(cell));
    } else if (i == 0) {
      appendCell(out, i, TableContentHeaderColor(cell));
    } else {
      appendCell(out, i, cell, widths[i]);
    }
  }
  out += '\n';
}

void PrintableTable::appendCell(std::string& out, size_t column, std::string_view text) const {
  appendCell(out, column, text, width(text));
}

void PrintableTable::appendCell(std::string& out, size_t column, std::string_view text, size_t textWidth) const {
  out += text;
  // Print has raised maxSizes_ to at least this width beforehand, so the unsigned difference
  // cannot wrap. With a column of 6 and a text of 1, five spaces come before the gap.
  if (column + 1 < columns_) out.append(maxSizes_[column] - textWidth, ' ');
  out += "   ";
}

}  // namespace terminal
