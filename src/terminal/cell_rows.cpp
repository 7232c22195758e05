/*
 * Copies cell text into the newest block and keeps views of it; a row is just its first cell's
 * index.
 */
#include "terminal/cell_rows.h"

#include <algorithm>
#include <cstring>

namespace terminal {
namespace {

constexpr size_t kBlockSize = 1 << 20;

}  // namespace

size_t CellRows::addRow() {
  rowStarts_.push_back(cells_.size());
  return rowStarts_.size() - 1;
}

void CellRows::addCell(std::string_view text) {
  char* at = room(text.size());
  // An empty view may carry a null pointer, which memcpy must not get.
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  cells_.emplace_back(at, text.size());
}

void CellRows::close() {
  addCell(open_);
  open_.clear();
}

size_t CellRows::cells(size_t row) const {
  // The last row ends at the last cell: starts 0 and 3 with 5 cells give 3, then 2.
  const size_t end = row + 1 < rowStarts_.size() ? rowStarts_[row + 1] : cells_.size();
  return end - rowStarts_[row];
}

void CellRows::clear() {
  blocks_.clear();
  used_ = blockSize_ = 0;
  cells_.clear();
  rowStarts_.clear();
  open_.clear();
}

char* CellRows::room(size_t size) {
  if (blocks_.empty() || size > blockSize_ - used_) {
    // A text over 1 MiB gets a block of exactly its size; the previous block's tail stays unused.
    blockSize_ = std::max(kBlockSize, size);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  used_ += size;
  return at;
}

}  // namespace terminal
