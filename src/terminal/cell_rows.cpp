#include "terminal/cell_rows.h"

namespace terminal {

size_t CellRows::addRow() {
  rowStarts_.push_back(cellEnds_.size());
  return rowStarts_.size() - 1;
}

void CellRows::addCell(std::string_view text) {
  text_.append(text);
  close();
}

size_t CellRows::cells(size_t row) const {
  const size_t end = row + 1 < rowStarts_.size() ? rowStarts_[row + 1] : cellEnds_.size();
  return end - rowStarts_[row];
}

std::string_view CellRows::cell(size_t row, size_t column) const {
  const size_t index = rowStarts_[row] + column;
  const size_t start = index == 0 ? 0 : cellEnds_[index - 1];
  return std::string_view(text_).substr(start, cellEnds_[index] - start);
}

void CellRows::clear() {
  text_.clear();
  cellEnds_.clear();
  rowStarts_.clear();
}

}  // namespace terminal
