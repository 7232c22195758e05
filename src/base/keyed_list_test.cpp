/*
 * Checks the numbering of distinct keys and the list of values built on it. The tests insert keys
 * in a set order and compare the places handed back, through repeats, growth and clearing, then do
 * the same for values, where a repeat replaces what is stored.
 */
#include "base/keyed_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace base {
namespace {

using Placed = std::pair<size_t, bool>;

TEST(KeyPlaces, GivesNewKeysTheNextPlaceAndRepeatedOnesTheirFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<Placed> placed;
  };
  // The empty string is a key like any other, and a zero byte doesn't end a key, so "a" differs
  // from the three bytes that begin with it.
  const std::vector<Case> cases = {
      {"distinct", {"b", "a", "c"}, {{0, true}, {1, true}, {2, true}}},
      {"repeated", {"x", "y", "x", "y", "x"}, {{0, true}, {1, true}, {0, false}, {1, false}, {0, false}}},
      // Keys sit end to end in one buffer: a key must not match a neighbour's prefix or the join of two.
      {"prefixes", {"ab", "a", "", "b", "abb", ""}, {{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {2, false}}},
      {"bytes", {std::string("a\0b", 3), "a", std::string("a\0b", 3), "\xff"}, {{0, true}, {1, true}, {0, false}, {2, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyPlaces places;
    for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(places.insert(c.keys[i]), c.placed[i]) << i;
  }
}

TEST(KeyPlaces, KeepsEveryPlaceWhileGrowing) {
  // Reserving makes room for the places but not for the table, so all three runs grow it step by
  // step, from 16 slots to 16384.
  for (const size_t reserved : {size_t{0}, size_t{10}, size_t{5000}}) {
    SCOPED_TRACE(reserved);
    KeyPlaces places;
    places.reserve(reserved);
    constexpr size_t kKeys = 5000;
    for (size_t i = 0; i < kKeys; ++i) ASSERT_EQ(places.insert("key-" + std::to_string(i)), Placed(i, true));
    // The second pass finds every key again after all that growth, and adds none.
    for (size_t i = 0; i < kKeys; ++i) ASSERT_EQ(places.insert("key-" + std::to_string(i)), Placed(i, false));
    EXPECT_EQ(places.size(), kKeys);
  }
}

TEST(KeyPlaces, StartsOverAfterClear) {
  KeyPlaces places;
  for (const char* key : {"a", "b", "c"}) places.insert(key);
  places.clear();
  EXPECT_EQ(places.size(), 0u);
  // "c" had place 2 before, so a slot left over from then would show here.
  EXPECT_EQ(places.insert("c"), Placed(0, true));
  EXPECT_EQ(places.insert("a"), Placed(1, true));
  EXPECT_EQ(places.insert("c"), Placed(0, false));
}

// A repeated key keeps its first place and takes the last value; a value
// is moved in, never copied.
TEST(KeyedList, KeepsTheFirstPlaceAndTheLastValue) {
  KeyedList<std::unique_ptr<std::string>> list;
  list.reserve(2);
  // The places are b 0, a 1 and c 2; the later puts overwrite b with 3 and a with 5.
  const std::pair<const char*, const char*> puts[] = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"c", "4"}, {"a", "5"}};
  for (const auto& [key, value] : puts) list.put(key, [&] { return std::make_unique<std::string>(value); });
  std::vector<std::string> values;
  for (const auto& value : list.values()) values.push_back(*value);
  EXPECT_EQ(values, (std::vector<std::string>{"3", "5", "4"}));
  list.clear();
  EXPECT_TRUE(list.values().empty());
  // "a" was at place 1. Had clear kept the places, this put would assign past the end of the
  // emptied values.
  list.put("a", [] { return std::make_unique<std::string>("again"); });
  ASSERT_EQ(list.values().size(), 1u);
  EXPECT_EQ(*list.values()[0], "again");
}

}  // namespace
}  // namespace base
