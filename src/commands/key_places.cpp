#include "commands/key_places.h"

#include <bit>
#include <functional>

namespace commands {
namespace {

size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

// Slots for `count` keys with the table at most half full: a power of two.
size_t slotsFor(size_t count) { return std::bit_ceil(std::max<size_t>(16, count * 2)); }

}  // namespace

void KeyPlaces::reserve(size_t count) {
  ends_.reserve(count);
  if (slotsFor(count) > slots_.size()) rehash(slotsFor(count));
}

std::pair<size_t, bool> KeyPlaces::insert(std::string_view key) {
  if (slots_.empty() || (size() + 1) * 2 > slots_.size()) rehash(slotsFor(size() + 1));
  const size_t slot = slotOf(key, hashOf(key));
  if (slots_[slot] != 0) return {slots_[slot] - 1, false};
  const size_t place = size();
  text_.append(key);
  ends_.push_back(text_.size());
  slots_[slot] = static_cast<uint32_t>(place + 1);
  return {place, true};
}

void KeyPlaces::clear() {
  text_.clear();
  ends_.clear();
  slots_.assign(slots_.size(), 0);
}

std::string_view KeyPlaces::keyAt(size_t place) const {
  // After "ab" and "a", ends_ is {2, 3}: place 1 starts at 2 and is one byte long.
  const size_t start = place == 0 ? 0 : ends_[place - 1];
  return std::string_view(text_).substr(start, ends_[place] - start);
}

size_t KeyPlaces::slotOf(std::string_view key, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == 0 || keyAt(slots_[slot] - 1) == key) return slot;
  }
}

void KeyPlaces::rehash(size_t slotCount) {
  slots_.assign(slotCount, 0);
  for (size_t place = 0; place < size(); ++place) {
    const std::string_view key = keyAt(place);
    slots_[slotOf(key, hashOf(key))] = static_cast<uint32_t>(place + 1);
  }
}

}  // namespace commands
