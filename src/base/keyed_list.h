#pragma once
// Values kept by key, in the order the keys were first seen: a repeated
// key keeps its place and takes the later value, as a JSON object read
// into a Go map and listed in the order written would. The keys' text is
// kept in one buffer and looked up by open addressing, so a list of many
// thousand members costs no allocation per key. Places are counted in 32
// bits: an answer (at most 256 MiB) never holds that many.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

// The place of each distinct key in the order keys were first seen.
class KeyPlaces {
 public:
  // Room for `count` keys' places; the table itself grows as keys come.
  void reserve(size_t count) { ends_.reserve(count); }
  // The key's place, and whether the key is new: a new key takes the next
  // place, size() before the call.
  std::pair<size_t, bool> insert(std::string_view key) {
    if ((size() + 1) * 2 > slots_.size()) rehash(slotsFor(size() + 1));
    const uint64_t hash = std::hash<std::string_view>{}(key);
    const size_t slot = slotOf(key, hash);
    if (slots_[slot] != 0) return {placeIn(slots_[slot]), false};
    const size_t place = size();
    text_.append(key);
    ends_.push_back(text_.size());
    slots_[slot] = slotFor(place, hash);
    return {place, true};
  }
  size_t size() const { return ends_.size(); }
  void clear() {
    text_.clear();
    ends_.clear();
    slots_.assign(slots_.size(), 0);
  }

 private:
  // Slots for `count` keys with the table at most half full: a power of two.
  static size_t slotsFor(size_t count) { return std::bit_ceil(std::max<size_t>(16, count * 2)); }
  // A slot holds the high half of the key's hash, which also chooses the
  // slot, and place + 1 in the low half.
  static uint64_t slotFor(size_t place, uint64_t hash) { return (hash & ~uint64_t{0xFFFFFFFF}) | (place + 1); }
  static size_t placeIn(uint64_t slot) { return static_cast<size_t>(slot & 0xFFFFFFFF) - 1; }
  static bool sameHash(uint64_t slot, uint64_t hash) { return (slot >> 32) == (hash >> 32); }
  static size_t homeSlot(uint64_t hash, size_t mask) { return static_cast<size_t>(hash >> 32) & mask; }

  std::string_view keyAt(size_t place) const {
    const size_t start = place == 0 ? 0 : ends_[place - 1];
    return std::string_view(text_).substr(start, ends_[place] - start);
  }
  // The slot where `key` is, or the empty slot where it would go.
  size_t slotOf(std::string_view key, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t slot = homeSlot(hash, mask);; slot = (slot + 1) & mask) {
      const uint64_t held = slots_[slot];
      if (held == 0 || (sameHash(held, hash) && keyAt(placeIn(held)) == key)) return slot;
    }
  }
  void rehash(size_t slotCount) {
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(slotCount, 0);
    const size_t mask = slotCount - 1;
    for (const uint64_t held : old) {
      if (held == 0) continue;
      size_t slot = homeSlot(held, mask);
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = held;
    }
  }

  std::string text_;          // the keys one after another
  std::vector<size_t> ends_;  // where each place's key ends in text_
  // Place + 1 in the low half (0: an empty slot), the high half of the
  // key's hash in the other: most other keys are passed over without
  // reading them, and growing reads no key.
  std::vector<uint64_t> slots_;
};

template <class Value>
class KeyedList {
 public:
  // Room for about `count` keys, so that nothing moves while the list grows.
  void reserve(size_t count) {
    values_.reserve(count);
    places_.reserve(count);
  }
  // Puts what `make` returns at the key's place. It runs once the key has
  // its place, so that the table grows before the value allocates: in that
  // order a long list peaks lower.
  template <class Make>
  void put(std::string_view key, Make&& make) {
    auto [place, added] = places_.insert(key);
    if (added) {
      values_.push_back(make());
    } else {
      values_[place] = make();
    }
  }
  void clear() {
    places_.clear();
    values_.clear();
  }
  // In the order of the keys' places.
  std::vector<Value>& values() { return values_; }

 private:
  KeyPlaces places_;
  std::vector<Value> values_;
};

}  // namespace base
