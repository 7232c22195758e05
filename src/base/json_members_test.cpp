/*
 * Checks reading a JSON object member by member, the test of whether text may skip the generic
 * value, the restoring of whole numbers, and decoding without a syntax check. Where two routes
 * should agree, a test runs both and compares their records or error messages, so the ordinary
 * decoder serves as the measure. The small records declared midway are what those comparisons
 * fill.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace base::json {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Copies each value's text, because the visitor is handed a view into the input. A failure at any
// point drops the members gathered so far and passes on the error alone.
Result<Members> members(std::string_view text) {
  Members seen;
  auto status = ForEachMember(text, [&](std::string key, std::string_view value) {
    seen.emplace_back(std::move(key), std::string(value));
    return ok();
  });
  if (!status) return std::unexpected(status.error());
  return seen;
}

TEST(JsonMembers, EachMemberInTheOrderWritten) {
  struct Case {
    std::string text;
    Members want;
  };
  // Values are the raw slices, without the spaces around them but with quotes and inner spacing
  // kept, while keys arrive unescaped. A repeated key is visited each time, and null counts as an
  // object without members.
  const Case cases[] = {
      {"{}", {}},
      {" null ", {}},
      {R"({"a":1, "b" : {"x":[1, 2]} ,"a":"s"})", {{"a", "1"}, {"b", R"({"x":[1, 2]})"}, {"a", R"("s")"}}},
      {R"({"\u0061\"":true,"":null,"n":-1.5e3})", {{"a\"", "true"}, {"", "null"}, {"n", "-1.5e3"}}},
  };
  for (const auto& c : cases) {
    auto got = members(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(JsonMembers, FailsAsDecodingIntoAnObject) {
  // The first four are well-formed but not objects, so their error comes from decoding into an
  // ignored Object. The last three break the syntax and fail before any visit.
  const std::string texts[] = {"[1]", R"("x")", "5", "true", R"({"a":1)", R"({"a" 1})", ""};
  for (const auto& text : texts) {
    Object object;
    const auto want = Decode(text, object);
    ASSERT_FALSE(want) << text;
    auto got = members(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().message, want.error().message) << text;
  }
}

TEST(JsonMembers, StopsAtTheFirstFailingVisit) {
  int visits = 0;
  auto status = ForEachMember(R"({"a":1,"b":2,"c":3})", [&](std::string key, std::string_view) -> Status {
    ++visits;
    return key == "b" ? fail("no b") : ok();
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "no b");
  EXPECT_EQ(visits, 2);
}

struct Inner {
  std::string Name;
  int32_t Size = 0;
  static constexpr std::string_view kJsonGoType = "test.Inner";
  static void jsonFields(auto& r, auto& f) {
    f("Name", "name", r.Name);
    f("Size", "size", r.Size);
  }
};

struct Outer {
  std::string Id;
  int64_t Count = 0;
  bool On = false;
  std::vector<std::string> Tags;
  std::vector<Inner> Items;
  static constexpr std::string_view kJsonGoType = "test.Outer";
  static void jsonFields(auto& r, auto& f) {
    f("Id", "_id", r.Id);
    f("Count", "count", r.Count);
    f("On", "on", r.On);
    f("Tags", "tags", r.Tags);
    f("Items", "items", r.Items);
  }
  // Inner has no equality of its own, so its fields are compared here. Checking the sizes first
  // keeps the index within both lists.
  bool operator==(const Outer& o) const {
    if (Items.size() != o.Items.size()) return false;
    for (size_t i = 0; i < Items.size(); ++i) {
      if (Items[i].Name != o.Items[i].Name || Items[i].Size != o.Items[i].Size) return false;
    }
    return Id == o.Id && Count == o.Count && On == o.On && Tags == o.Tags;
  }
};

// What a record gets from text after the trip through a generic value.
Outer throughValue(std::string_view text) {
  Value value;
  EXPECT_TRUE(DecodeChecked(text, value));
  // Has to come before encoding: a whole float such as 1.0 is then written as 1.
  KeepIntegers(value);
  Outer out;
  (void)Decode(std::string_view(Encode(SortKeys(std::move(value)))), out);
  return out;
}

TEST(JsonMembers, SurvivesValueTripOnlyWhenTheTripChangesNothing) {
  struct Case {
    std::string text;
    bool survives;
  };
  // The answer leans towards false: 1234567890123456 is below 2^53 but has 16 digits, one over the
  // limit. In -0 the sign is dropped first, leaving one digit. Name, size, name sorts to name,
  // Name, size in some order of the first two, so the repeat is found though the keys stand apart.
  // The tags t and T are values, not keys, and don't clash.
  const Case cases[] = {
      {R"({"_id":"a","count":123456789012345,"on":true,"tags":["x","<&>","\u00e9"],"items":[{"name":"n","size":-4}]})",
       true},
      {R"({"_id":"x\"y","count":-0,"tags":null,"unknown":{"deep":[1,[2]]}})", true},
      {R"("plain")", true},
      {"{}", true},
      {R"({"count":1234567890123456})", false},
      {R"({"count":1e2})", false},
      {R"({"count":100.0})", false},
      {R"({"items":[{"size":1.5}]})", false},
      {R"({"_id":"a","_id":"b"})", false},
      {R"({"items":[{"name":"a","size":1,"name":"b"}]})", false},
      {R"({"_id":"a","_ID":"b"})", false},  // one field: the trip sorts them
      {R"({"items":[{"Name":"a","size":1,"name":"b"}]})", false},
      {R"({"Count":1,"label":"x","tags":["t","T"],"Items":[{"NAME":"n"}]})", true},
      {R"({"\u005fid":"a"})", false},
      {R"({"é":1})", false},
  };
  for (const auto& c : cases) {
    // SurvivesValueTrip looks at the innermost open container at each comma and closing bracket
    // without asking whether there is one, so it needs text already known to be valid.
    ASSERT_TRUE(CheckValid(c.text)) << c.text;
    EXPECT_EQ(SurvivesValueTrip(c.text), c.survives) << c.text;
    // False promises nothing about the trip, so only a true answer is put to the proof.
    if (!c.survives) continue;
    Outer direct;
    if (DecodeChecked(c.text, direct)) {
      EXPECT_EQ(direct, throughValue(c.text)) << c.text;
    }
  }
}

TEST(JsonMembers, KeepIntegersTurnsWholeNumbersBackUpToTwoToThe53) {
  struct Case {
    const char* text;
    bool integer;
  };
  // Above 2^53 the next float64 is 9007199254740994, which stays a float though it is whole. For
  // -0.0 the integer is 0, which still compares equal to the old number.
  const Case cases[] = {
      {"1e6", true},
      {"-2.0", true},
      {"-0.0", true},
      {"2.5", false},
      {"9007199254740992.0", true},
      {"-9007199254740992.0", true},
      {"9007199254740994.0", false},
      {"1e300", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Value value;
    ASSERT_TRUE(Decode(std::string_view(c.text), value));
    // Read beforehand, since KeepIntegers rewrites the value in place.
    const double number = value.get<double>();
    KeepIntegers(value);
    EXPECT_EQ(value.is_number_integer(), c.integer);
    EXPECT_EQ(value.get<double>(), number);
  }
  Value nested;
  ASSERT_TRUE(Decode(std::string_view(R"({"b":[1.0,{"c":3e2}],"a":"7.0"})"), nested));
  KeepIntegers(nested);
  // Numbers are reached through both arrays and objects, while the string "7.0" is left as it was.
  EXPECT_EQ(Encode(nested), R"({"b":[1,{"c":300}],"a":"7.0"})");
}

TEST(JsonMembers, DecodeCheckedIsDecodeWithoutTheSyntaxCheck) {
  Outer a;
  Outer b;
  // The wrong type sits in the middle, so that On being set shows decoding carries on past the
  // field that failed.
  const std::string text = R"({"_id":"a","count":"many","on":true})";
  const auto checked = DecodeChecked(text, a);
  const auto decoded = Decode(text, b);
  ASSERT_FALSE(checked);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(checked.error().message, decoded.error().message);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.On);
}

}  // namespace
}  // namespace base::json
