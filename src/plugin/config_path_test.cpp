/*
 * Checks the path syntax on its own, then reading and writing along paths, and last copyValue
 * between the sorted ConfigValue and base::json::Value. Most tests are tables run by one loop,
 * where the expected column holds either a result or the text of an error. Reads share one
 * constant root, while each write case parses its own, since Set changes the root in place. The
 * copy tests nest values so deeply that one recursive call per level could exhaust the stack.
 */
#include "plugin/config_path.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace plugin::configpath {
namespace {

// The shape the file gives: numbers are floating-point.
const ConfigValue kRoot = ConfigValue::parse(R"({
  "a": {"l": [{"b": 1.0}, {"b": 2.0}]},
  "m": [{"n": null}, {"n": 3.0}],
  "nulls": [{"n": null}],
  "t": "text"
})");

// Flattens parsed elements into one string that a table can hold: a string alternative is a name,
// an int64_t an index, and what remains is the wildcard, so a.l[*].b becomes "name:a name:l all
// name:b".
std::string describe(const PathElements& elements) {
  std::string out;
  for (const auto& element : elements) {
    if (!out.empty()) out += ' ';
    if (const auto* name = std::get_if<std::string>(&element)) {
      out += "name:" + *name;
    } else if (const auto* index = std::get_if<int64_t>(&element)) {
      out += "index:" + std::to_string(*index);
    } else {
      out += "all";
    }
  }
  return out;
}

struct ParseCase {
  std::string path;
  std::string elements;  // as describe() writes them, or the error text
};

// Brackets and separators differ for the star: l[*] yields an "all" element, but a star between
// separators vanishes like an empty part. A part that is wholly a number, sign included, becomes
// an index, so +2 is 2 and -0 is 0, while a lone minus sign has no digits and stays a name.
TEST(ParsePath, ReadsEachPart) {
  const ParseCase cases[] = {
      {"", ""},
      {"a", "name:a"},
      {"a.l[1].b", "name:a name:l index:1 name:b"},
      {"a.l.1.b", "name:a name:l index:1 name:b"},
      {"a.l[*].b", "name:a name:l all name:b"},
      {"a.l.*.b", "name:a name:l name:b"},
      {"a..b", "name:a name:b"},
      {".a.", "name:a"},
      {"[2]", "index:2"},
      {"l[-1]", "name:l index:-1"},
      {"+2.-0", "index:2 index:0"},
      {"-", "name:-"},
      {"x-9_é", "name:x-9_é"},
      {"a\vb", "name:a\vb"},  // vertical tab is no white space in the path syntax
  };
  for (const auto& c : cases) {
    auto parsed = parsePath(c.path, ".");
    ASSERT_TRUE(parsed) << c.path << ": " << parsed.error().text();
    EXPECT_EQ(describe(*parsed), c.elements) << c.path;
  }
}

// A part that starts like a number must be one: 9a is refused rather than taken as a name, and so
// is a run of twenty nines, which exceeds int64_t. White space is refused inside names and
// brackets alike, and a part may carry one bracket at most.
TEST(ParsePath, RefusesMalformedParts) {
  const std::string cases[] = {
      "a[x]", "a[1][2]", "9a", "a b", "a.b c", "a\tb", "a[]", "a[ 1]", "[*", "a[1",
      "99999999999999999999", "a]b[c]", "a.[x].b",
  };
  for (const auto& path : cases) {
    auto parsed = parsePath(path, ".");
    // The message dereferences parsed, which is fine because it is evaluated just when the
    // assertion fails, that is, when a value is there.
    ASSERT_FALSE(parsed) << path << " gave " << describe(*parsed);
    EXPECT_EQ(parsed.error(), InvalidPathErr) << path;
  }
}

// Both ends of int64_t must parse exactly. One above the maximum is an error; it must neither wrap
// round nor turn into a name.
TEST(ParsePath, ReadsIndexLimits) {
  auto parsed = parsePath("9223372036854775807.-9223372036854775808", ".");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(describe(*parsed), "index:9223372036854775807 index:-9223372036854775808");
  EXPECT_FALSE(parsePath("9223372036854775808", "."));
}

// Parts far longer than any real key, as a fuzzer found: they once
// exhausted the stack.
TEST(ParsePath, ReadsVeryLongParts) {
  // The index is 100000 zeros and a 1, so its value is 1 although it has far more digits than an
  // int64_t can need. Overflow must be judged by value, not by length.
  const std::string name(200000, 'k');
  auto parsed = parsePath(name + ".l[" + std::string(100000, '0') + "1]", ".");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(describe(*parsed), "name:" + name + " name:l index:1");
  auto refused = parsePath("l[" + std::string(200000, 'x') + "]", ".");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), InvalidPathErr);
}

// With a slash as the separator the dot loses its role, so b.c stays one name.
TEST(ParsePath, UsesTheGivenSeparator) {
  auto parsed = parsePath("a/l[0]/b.c", "/");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(describe(*parsed), "name:a name:l index:0 name:b.c");
}

struct GetCase {
  std::string path;
  std::string expected;  // JSON text of the value, or the error text
};

TEST(GetPath, FollowsTheData) {
  const GetCase cases[] = {
      {"a.l.b", "[1.0,2.0]"},
      {"a.l[1].b", "2.0"},
      {"a.l.1.b", "2.0"},
      {"a.l[*].b", "[1.0,2.0]"},
      {"a.l.*.b", "[1.0,2.0]"},
      {"a..l[0].b", "1.0"},
      {"a.l", R"([{"b":1.0},{"b":2.0}])"},
      {"a.l[*]", R"([{"b":1.0},{"b":2.0}])"},
      {"t", R"("text")"},
      {"m.n", "[3.0]"},        // null results are left out
      {"nulls.n", "[]"},
      {"m[0].n", "null"},
      {"a.l[5].b", "path not found"},
      {"a.l[2]", "path not found"},
      {"a.l[-1].b", "path not found"},
      {"a.x", "path not found"},
      {"a.l.x", "path not found"},
      {"t.b", "path type not matched"},
      {"a[0]", "path type not matched"},
      {"a.l[0].b.c", "path type not matched"},
      {"a[*]", "path type not matched"},
      {"a[x]", "invalid path"},
      {"a[1][2]", "invalid path"},
      {"9a", "invalid path"},
  };
  for (const auto& c : cases) {
    auto got = Get(kRoot, c.path);
    if (got) {
      // Comparing dumps keeps 1 and 1.0 apart, which == on the values would treat as equal.
      EXPECT_EQ(got->dump(), ConfigValue::parse(c.expected).dump()) << c.path;
    } else {
      EXPECT_EQ(got.error().text(), c.expected) << c.path;
    }
  }
}

TEST(GetPath, SameAsWithoutEmptyParts) {
  EXPECT_EQ(Get(kRoot, "a..l")->dump(), Get(kRoot, "a.l")->dump());
}

// An empty path has no elements, so the walk ends where it starts. Set, in contrast, refuses the
// empty path.
TEST(GetPath, EmptyPathGivesTheRoot) {
  auto got = Get(kRoot, "");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, kRoot);
}

TEST(GetPath, ReadsIntegersPlacedBySet) {
  ConfigValue root = ConfigValue::object();
  ASSERT_TRUE(Set(root, "n", 7));
  auto got = Get(root, "n");
  ASSERT_TRUE(got);
  // The kind is checked separately because a floating-point 7.0 would also compare equal to 7.
  EXPECT_TRUE(got->is_number_integer());
  EXPECT_EQ(*got, 7);
}

// The value type can hold binary data, but JSON has no such kind, so the read fails although the
// path exists.
TEST(GetPath, RefusesValuesOfNoJsonKind) {
  const ConfigValue root = {{"raw", ConfigValue::binary({1, 2})}};
  EXPECT_EQ(Get(root, "raw").error(), PathTypeNotMatchedErr);
}

struct SetCase {
  std::string root;
  std::string path;
  std::string expected;  // JSON text of the root afterwards, or the error text
};

// The last name may be new, but what leads to it must exist: on {} the path k works and x.y does
// not. Arrays are not extended, so l[2] on two elements is not found. A plain name fans out over
// an array in the middle of a path, as in l.o.k, but as the last step it needs an explicit l[*].o.
TEST(SetPath, ChangesTheData) {
  const SetCase cases[] = {
      {"{}", "k", R"({"k":"v"})"},
      {R"({"k":1})", "k", R"({"k":"v"})"},
      {R"({"x":{}})", "x.y", R"({"x":{"y":"v"}})"},
      {R"({"l":[1,2]})", "l[1]", R"({"l":[1,"v"]})"},
      {R"({"l":[1,2]})", "l.0", R"({"l":["v",2]})"},
      {R"({"l":[{"o":{}},{"o":{}}]})", "l.o.k", R"({"l":[{"o":{"k":"v"}},{"o":{"k":"v"}}]})"},
      {R"({"l":[{"o":{}},{"o":{}}]})", "l[*].o", R"({"l":[{"o":"v"},{"o":"v"}]})"},
      {R"({"l":[{"o":{}},{"o":{}}]})", "l.*.o.k", R"({"l":[{"o":{"k":"v"}},{"o":{"k":"v"}}]})"},
      {R"({"l":[{"o":[{}]}]})", "l[0].o[0].k", R"({"l":[{"o":[{"k":"v"}]}]})"},
      {"{}", "x.y", "path not found"},
      {R"({"l":[1,2]})", "l[2]", "path not found"},
      {R"({"l":[1,2]})", "l[-1]", "path not found"},
      {R"({"l":[{"o":1}]})", "l[3].o", "path not found"},
      {"{}", "", "invalid path"},
      {"{}", "a[x]", "invalid path"},
      {R"({"l":[{"o":1}]})", "l.o", "path type not matched"},
      {R"({"l":[{"o":1}]})", "l[*]", "path type not matched"},
      {R"({"t":"text"})", "t.b", "path type not matched"},
      {R"({"m":{}})", "m[0]", "path type not matched"},
      {R"({"m":{"n":1}})", "m.n.o", "path type not matched"},
  };
  for (const auto& c : cases) {
    ConfigValue root = ConfigValue::parse(c.root);
    auto set = Set(root, c.path, "v");
    if (set) {
      EXPECT_EQ(root.dump(), ConfigValue::parse(c.expected).dump()) << c.root << " " << c.path;
    } else {
      EXPECT_EQ(set.error().text(), c.expected) << c.root << " " << c.path;
      // These failures must leave the root as it was; the next test shows a failure that does not.
      EXPECT_EQ(root.dump(), ConfigValue::parse(c.root).dump()) << c.root << " " << c.path;
    }
  }
}

TEST(SetPath, StopsAtTheFirstFailingElementKeepingEarlierChanges) {
  // The first element takes k, the second has no o and stops the walk, and the third is not
  // reached. A caller that needs all or nothing has to work on a copy, as the plugin store does.
  ConfigValue root = ConfigValue::parse(R"({"l":[{"o":{}},{},{"o":{}}]})");
  EXPECT_EQ(Set(root, "l.o.k", 1).error(), PathNotFoundErr);
  EXPECT_EQ(root.dump(), R"({"l":[{"o":{"k":1}},{},{"o":{}}]})");
}

}  // namespace
}  // namespace plugin::configpath

namespace plugin {
namespace {

// Wraps the value in `depth` arrays, moving it in, as a copy would recurse.
template <class V>
V nestedIn(V value, size_t depth) {
  // From 1 with depth 2 the rounds give [1] and [[1]]; depth 0 returns the value as it came.
  for (size_t i = 0; i < depth; ++i) {
    V outer = V::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

TEST(CopyValue, KeepsEveryKindAndTheOrderOfKeys) {
  const std::string text =
      R"({"z":[1,-2,18446744073709551615,1.5,"s\u00e9",true,null,{},[]],"a":{"y":{"x":0},"b":"c"}})";
  const auto ordered = base::json::Value::parse(text);
  const ConfigValue sorted = copyValue<ConfigValue>(ordered);
  EXPECT_EQ(sorted, ConfigValue::parse(text));
  // The largest uint64_t fits neither int64_t nor, exactly, a double, so the number kinds must
  // survive the copy along with the values.
  EXPECT_TRUE(sorted["z"][2].is_number_unsigned());
  EXPECT_TRUE(sorted["z"][1].is_number_integer());
  // Back in the ordered form, the keys come in the order the map holds them.
  EXPECT_EQ(copyValue<base::json::Value>(sorted).dump(),
            R"({"a":{"b":"c","y":{"x":0}},"z":[1,-2,18446744073709551615,1.5,"sé",true,null,{},[]]})");
  EXPECT_EQ(copyValue<ConfigValue>(sorted), sorted);
}

TEST(CopyValue, CopiesAnyDepthWithoutRecursion) {
  const size_t depth = 200000;
  const ConfigValue deep = nestedIn(ConfigValue{{"k", 1}}, depth);
  const auto ordered = copyValue<base::json::Value>(deep);
  const ConfigValue back = copyValue<ConfigValue>(ordered);
  const std::string expected = std::string(depth, '[') + R"({"k":1})" + std::string(depth, ']');
  // Both comparisons go through base::json::Encode, for which back is first copied to the other
  // form, because ConfigValue's own == and dump recurse once per level.
  EXPECT_EQ(base::json::Encode(ordered), expected);
  EXPECT_EQ(base::json::Encode(copyValue<base::json::Value>(back)), expected);
}

}  // namespace
}  // namespace plugin
