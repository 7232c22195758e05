#pragma once
// Values kept by key, in the order the keys were first seen: a repeated
// key keeps its place and takes the later value, as a JSON object read
// into a Go map and listed in the order written would. The keys' text is
// kept in one buffer and looked up by open addressing, so a list of many
// thousand members costs no allocation per key. Places are counted in 32
// bits: an answer (at most 256 MiB) never holds that many.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

// The place of each distinct key in the order keys were first seen.
class KeyPlaces {
 public:
  // Room for `count` keys' places; the table itself grows as keys come.
  void reserve(size_t count);
  // The key's place, and whether the key is new: a new key takes the next
  // place, size() before the call.
  std::pair<size_t, bool> insert(std::string_view key);
  size_t size() const { return ends_.size(); }
  void clear();

 private:
  std::string_view keyAt(size_t place) const;
  // The slot where `key` is, or the empty slot where it would go.
  size_t slotOf(std::string_view key, uint64_t hash) const;
  void rehash(size_t slotCount);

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
