#pragma once
// Rows of text cells kept one after another in one buffer, so that a long
// table costs no allocation per cell.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

class CellRows {
 public:
  // Starts a row; the cells added next are its own. Returns its number.
  size_t addRow();
  void addCell(std::string_view text);
  // A cell made of pieces: append them to open(), then close it.
  std::string& open() { return text_; }
  void close() { cellEnds_.push_back(text_.size()); }

  size_t rows() const { return rowStarts_.size(); }
  size_t cells(size_t row) const;
  std::string_view cell(size_t row, size_t column) const;
  void clear();

 private:
  std::string text_;               // every cell's text
  std::vector<size_t> cellEnds_;   // where each cell ends in text_
  std::vector<size_t> rowStarts_;  // each row's first cell in cellEnds_
};

}  // namespace terminal
