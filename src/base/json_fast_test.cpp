#include "base/json_fast.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace base::json::fast {
namespace {

struct Inner {
  std::string Name;
  int32_t Size = 0;

  static constexpr std::string_view kJsonGoType = "main.Inner";
  static void jsonFields(auto& r, auto& f) {
    f("Name", "name", r.Name);
    f("Size", "size", r.Size);
  }
};

struct Outer {
  std::string Label;
  int64_t Count = 0;
  bool On = false;
  std::vector<std::string> Tags;
  Inner Group;
  std::vector<Inner> Items;

  static constexpr std::string_view kJsonGoType = "main.Outer";
  static void jsonFields(auto& r, auto& f) {
    f("Label", "label", r.Label);
    f("Count", "count", r.Count);
    f("On", "on", r.On);
    f("Tags", "tags", r.Tags);
    f("Group", "group", r.Group);
    f("Items", "items", r.Items);
  }
};

TEST(FastReading, TakesWhatItCanProveAndEqualsTheReference) {
  const char* taken[] = {
      R"({"label":"a","count":-12,"on":true,"tags":["x","y"],"group":{"name":"g","size":3},"items":[{"name":"i"}]})",
      R"({})",
      R"({"label":null,"count":null,"tags":null,"group":null})",
      R"({"other":{"deep":[1.5,"\u00e9",null,{"x":1e300}]},"label":"kept"})",
      R"({"l\u0061bel":"escaped ASCII key"})",
      R"({"label":"caf\u00e9 \ud83d\ude00 tab\t"})",
      R"({"count":999999999999999})",
      R"(  {"label":"spaces around"}  )",
      R"({"Label":"folded","COUNT":3,"group":{"NAME":"g"}})",  // each field reached once
  };
  for (const char* text : taken) {
    SCOPED_TRACE(text);
    Outer fast, reference;
    ASSERT_TRUE(readDocument(text, 0, fast));
    ASSERT_TRUE(Decode(std::string_view(text), reference));
    EXPECT_EQ(Encode(fast), Encode(reference));
  }
}

TEST(FastReading, HandsOverWhatTheGoCompatibleDecoderMustDecide) {
  const std::string deep = std::string(2000, '[') + std::string(2000, ']');
  const std::string cases[] = {
      "{\"label\":\"\xff\"}",                        // invalid UTF-8
      R"({"label":"\ud800"})",                       // a lone surrogate
      R"({"label":"a","label":"b"})",                // a field's key twice
      R"({"Label":"folded","label":"b"})",           // or letter case aside
      R"({"group":{"name":"a","NAME":"b"}})",
      R"({"labeĺ":"not ASCII"})",                    // a key outside ASCII
      R"({"count":1.0})",                            // not an integer
      R"({"count":1e2})",
      R"({"count":1000000000000000})",               // 16 digits
      R"({"group":{"size":2147483648}})",            // beyond int32
      R"({"count":"7"})",                            // wrong types
      R"({"label":7})",
      R"({"on":"true"})",
      R"({"tags":"x"})",
      R"({"tags":["x",null]})",                      // null inside an array
      R"({"group":[]})",
      R"({"other":)" + deep + "}",                   // deeper than simdjson goes
      R"([])",                                       // not an object
      R"({"label":"a"} x)",                          // broken syntax
      R"({"label":"a",})",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Outer fast;
    fast.Label = "before";
    EXPECT_FALSE(readDocument(text, 0, fast));
    EXPECT_EQ(fast.Label, "before");
  }
}

TEST(FastReading, MembersOfTheTopObjectInOrder) {
  const std::string text = R"({"k2":{"label":"b"},"k1":{"label":"a"},"k2":{"label":"c"}})";
  std::vector<std::string> seen;
  ASSERT_TRUE(readMembers<Outer>(text, 0, [&](std::string_view key, const Outer& o) {
    seen.push_back(std::string(key) + "=" + o.Label);
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"k2=b", "k1=a", "k2=c"}));
  for (const char* handedOver : {R"({"k":null})", R"({"k":"x"})", R"({"k":{"count":0.5}})", R"([])"}) {
    EXPECT_FALSE(readMembers<Outer>(handedOver, 0, [](std::string_view, const Outer&) {})) << handedOver;
  }
}

// A member of the list went through a Go map and was written again: of
// two keys for one field, the one that sorts last decides, at every level;
// a repeated key keeps only its last value, whole.
TEST(FastReading, MembersTakeTheirKeysInSortedOrder) {
  struct Case {
    std::string member;
    std::string expected;  // decoded straight, each field named once
  };
  const Case cases[] = {
      {R"({"label":"lower","LABEL":"upper"})", R"({"label":"lower"})"},
      {R"({"LABEL":"upper","label":"lower"})", R"({"label":"lower"})"},
      {R"({"Label":"mixed","LABEL":"upper"})", R"({"label":"mixed"})"},
      {R"({"lAbel":"x","LaBEL":"y","count":2,"Count":1})", R"({"label":"x","count":2})"},
      {R"({"label":"first","LABEL":"upper","label":"last"})", R"({"label":"last"})"},
      {R"({"group":{"name":"g","NAME":"G"},"items":[{"SIZE":1,"size":2},{"Size":3}]})",
       R"({"group":{"name":"g"},"items":[{"size":2},{"size":3}]})"},
      // The earlier key's value is decoded first, and the later one into it.
      {R"({"group":{"name":"a"},"GROUP":{"name":"b","size":3}})", R"({"group":{"name":"a","size":3}})"},
      {R"({"group":{"name":"a","size":3},"group":{"name":"b"}})", R"({"group":{"name":"b"}})"},
      {R"({"tags":["a"],"TAGS":null})", R"({"tags":["a"]})"},
      {R"({"TAGS":["a"],"tags":null})", R"({"tags":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    std::vector<Outer> read;
    ASSERT_TRUE(readMembers<Outer>("{\"k\":" + c.member + "}", 0,
                                   [&](std::string_view, Outer o) { read.push_back(std::move(o)); }));
    ASSERT_EQ(read.size(), 1u);
    Outer expected;
    ASSERT_TRUE(Decode(std::string_view(c.expected), expected));
    EXPECT_EQ(Encode(read[0]), Encode(expected));
  }
  // The value that sorts first has the wrong type: Go stops there.
  EXPECT_FALSE(readMembers<Outer>(R"({"k":{"LABEL":7,"label":"x"}})", 0, [](std::string_view, const Outer&) {}));
}

// The end of a value found a block at a time must be the end a byte at a
// time finds, wherever quotes, escapes and brackets fall against the blocks.
size_t valueEndByBytes(std::string_view text, size_t start) {
  bool inString = false;
  bool escaped = false;
  size_t depth = 0;
  for (size_t at = start; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return std::string_view::npos;
      if (--depth == 0) return at + 1;
    }
  }
  return std::string_view::npos;
}

TEST(FastReading, ValueEndsWhereItsBracketsClose) {
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"{}", 2},
      {R"({"a":[1,{"b":"}"}]} tail)", 19},
      {R"({"\"}":"]"})", 11},
      {R"({"a\\":"}"} x)", 11},
      {"{", std::string_view::npos},
      {R"({"open)", std::string_view::npos},
      {"}", std::string_view::npos},
      // Brackets in a string that crosses blocks, an escape at a block's last byte.
      {"{\"" + std::string(61, 'x') + "\\\"}" + std::string(70, ']') + "\"}", 138},
  };
  for (const auto& [text, end] : cases) {
    EXPECT_EQ(valueEnd(text, 0), end) << text;
    EXPECT_EQ(valueEndByBytes(text, 0), end) << text;
  }
  std::mt19937 random(7);
  // Mostly plain bytes, so that many blocks hold no backslash, or none at all.
  for (const std::string alphabet : {"\"\\{}[]aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "\"{}[]aaaaaaaaaa", "\"\\{}[]a"}) {
    for (int round = 0; round < 20000; ++round) {
      std::string text = "{";
      const size_t length = random() % 400;
      for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
      ASSERT_EQ(valueEnd(text, 0), valueEndByBytes(text, 0)) << text;
    }
  }
}

// The object around the members is checked as strictly as each member.
TEST(FastReading, MembersOnlyOfAWellFormedObject) {
  const std::string good = R"( {"a":{},"b" : { "label" : "x" } } )";
  EXPECT_TRUE(readMembers<Outer>(good, 0, [](std::string_view, const Outer&) {}));
  EXPECT_TRUE(readMembers<Outer>("{}", 0, [](std::string_view, const Outer&) {}));
  const std::string broken[] = {
      "",
      "{",
      R"({"a":{})",
      R"({"a":{}} x)",
      R"({"a":{},})",
      R"({"a":{} "b":{}})",
      R"({"a" {}})",
      R"({a:{}})",
      R"({"a":{"label":"x"})",
      R"({"a":{"label":"x}})",
      R"({"a":{}}})",
      R"({"\q":{}})",
      "{\"a\":{}}\x0b",
  };
  for (const std::string& text : broken) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(readMembers<Outer>(text, 0, [](std::string_view, const Outer&) {}));
    EXPECT_FALSE(CheckValid(text));  // and the Go-compatible reading says so
  }
  // Invalid UTF-8 is no syntax error to Go, which reads it as U+FFFD: the
  // Go-compatible reading decides.
  for (const std::string text : {"{\"\xff\":{}}", "{\"a\":{\"label\":\"\xff\"}}"}) {
    EXPECT_FALSE(readMembers<Outer>(text, 0, [](std::string_view, const Outer&) {}));
    EXPECT_TRUE(CheckValid(text));
  }
}

// A body whose buffer has room after its end is read in place.
TEST(FastReading, ReadsInPlaceWhenTheBufferHasRoom) {
  std::string body = R"({"label":"in place"})";
  body.reserve(body.size() + 64);
  Outer out;
  ASSERT_TRUE(readDocument(body, body.capacity() - body.size(), out));
  EXPECT_EQ(out.Label, "in place");
}

}  // namespace
}  // namespace base::json::fast
