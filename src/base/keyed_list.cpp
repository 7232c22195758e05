/*
 * Gives each distinct key a number in order of arrival, using a hash table whose slots point into
 * one shared text buffer. An insert first makes sure there is room, then probes for the key, and
 * only for a new key appends text, end offset and slot together.
 */
#include "base/keyed_list.h"

#include <bit>
#include <functional>

namespace base {
namespace {

uint64_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

// Slots for `count` keys with the table at most half full: a power of two.
size_t slotsFor(size_t count) { return std::bit_ceil(std::max<size_t>(16, count * 2)); }

// A slot holds the high half of the key's hash, which also chooses the
// slot, and place + 1 in the low half.
uint64_t slotFor(size_t place, uint64_t hash) { return (hash & ~uint64_t{0xFFFFFFFF}) | (place + 1); }

// Only for a filled slot: 0 would wrap around.
size_t placeIn(uint64_t slot) { return static_cast<size_t>(slot & 0xFFFFFFFF) - 1; }

bool sameHash(uint64_t slot, uint64_t hash) { return (slot >> 32) == (hash >> 32); }

size_t homeSlot(uint64_t hash, size_t mask) { return static_cast<size_t>(hash >> 32) & mask; }

}  // namespace

void KeyPlaces::reserve(size_t count) { ends_.reserve(count); }

// Growing comes before the probe, as a new mask moves the slots. The ninth key needs 18 slots, so
// 16 become 32.
std::pair<size_t, bool> KeyPlaces::insert(std::string_view key) {
  if ((size() + 1) * 2 > slots_.size()) rehash(slotsFor(size() + 1));
  const uint64_t hash = hashOf(key);
  const size_t slot = slotOf(key, hash);
  if (slots_[slot] != 0) return {placeIn(slots_[slot]), false};
  const size_t place = size();
  text_.append(key);
  ends_.push_back(text_.size());
  slots_[slot] = slotFor(place, hash);
  return {place, true};
}

void KeyPlaces::clear() {
  text_.clear();
  ends_.clear();
  slots_.assign(slots_.size(), 0);
}

// After "ab" and "a" the ends are 2 and 3, so place 1 starts at 2 with length 1.
std::string_view KeyPlaces::keyAt(size_t place) const {
  const size_t start = place == 0 ? 0 : ends_[place - 1];
  return std::string_view(text_).substr(start, ends_[place] - start);
}

size_t KeyPlaces::slotOf(std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  // Ends because the table is at most half full, so an empty slot always turns up.
  for (size_t slot = homeSlot(hash, mask);; slot = (slot + 1) & mask) {
    const uint64_t held = slots_[slot];
    if (held == 0 || (sameHash(held, hash) && keyAt(placeIn(held)) == key)) return slot;
  }
}

void KeyPlaces::rehash(size_t slotCount) {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(slotCount, 0);
  const size_t mask = slotCount - 1;
  for (const uint64_t held : old) {
    if (held == 0) continue;
    // A held slot can stand in for the hash, since only the high half is used.
    size_t slot = homeSlot(held, mask);
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = held;
  }
}

}  // namespace base
