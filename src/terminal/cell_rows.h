#pragma once
// Rows of text cells kept one after another in blocks of text that never
// move, so that a long table costs no allocation per cell and no copy as it
// grows.

#include <cstddef>
#include <memory>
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
  std::string& open() { return open_; }
  void close();

  size_t rows() const { return rowStarts_.size(); }
  size_t cells(size_t row) const;
  std::string_view cell(size_t row, size_t column) const { return cells_[rowStarts_[row] + column]; }
  void clear();

 private:
  // Room for `size` more bytes in the last block.
  char* room(size_t size);

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;       // of the last block
  size_t blockSize_ = 0;  // of the last block
  std::vector<std::string_view> cells_;  // into the blocks
  std::vector<size_t> rowStarts_;        // each row's first cell in cells_
  std::string open_;
};

}  // namespace terminal
