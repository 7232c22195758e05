#include "base/json_fast.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    ASSERT_TRUE(readDocument(PaddedText(text), fast));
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
    EXPECT_FALSE(readDocument(PaddedText(text), fast));
    EXPECT_EQ(fast.Label, "before");
  }
}

TEST(FastReading, MembersOfTheTopObjectInOrder) {
  const std::string text = R"({"k2":{"label":"b"},"k1":{"label":"a"},"k2":{"label":"c"}})";
  std::vector<std::string> seen;
  ASSERT_TRUE(readMembers<Outer>(PaddedText(text), [&](std::string_view key, const Outer& o) {
    seen.push_back(std::string(key) + "=" + o.Label);
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"k2=b", "k1=a", "k2=c"}));
  for (const char* handedOver : {R"({"k":null})", R"({"k":"x"})", R"({"k":{"count":0.5}})", R"([])"}) {
    EXPECT_FALSE(readMembers<Outer>(PaddedText(handedOver), [](std::string_view, const Outer&) {})) << handedOver;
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
    ASSERT_TRUE(readMembers<Outer>(PaddedText("{\"k\":" + c.member + "}"),
                                   [&](std::string_view, Outer o) { read.push_back(std::move(o)); }));
    ASSERT_EQ(read.size(), 1u);
    Outer expected;
    ASSERT_TRUE(Decode(std::string_view(c.expected), expected));
    EXPECT_EQ(Encode(read[0]), Encode(expected));
  }
  // The value that sorts first has the wrong type: Go stops there.
  EXPECT_FALSE(
      readMembers<Outer>(PaddedText(R"({"k":{"LABEL":7,"label":"x"}})"), [](std::string_view, const Outer&) {}));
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
  EXPECT_TRUE(readMembers<Outer>(PaddedText(good), [](std::string_view, const Outer&) {}));
  EXPECT_TRUE(readMembers<Outer>(PaddedText("{}"), [](std::string_view, const Outer&) {}));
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
    EXPECT_FALSE(readMembers<Outer>(PaddedText(text), [](std::string_view, const Outer&) {}));
    EXPECT_FALSE(CheckValid(text));  // and the Go-compatible reading says so
  }
  // Invalid UTF-8 is no syntax error to Go, which reads it as U+FFFD: the
  // Go-compatible reading decides.
  for (const std::string text : {"{\"\xff\":{}}", "{\"a\":{\"label\":\"\xff\"}}"}) {
    EXPECT_FALSE(readMembers<Outer>(PaddedText(text), [](std::string_view, const Outer&) {}));
    EXPECT_TRUE(CheckValid(text));
  }
}

// What a reading of the members gave: each key with its value minified,
// and whether the text was taken whole.
struct MemberReading {
  std::vector<std::pair<std::string, std::string>> members;
  bool complete = false;
};

MemberReading readWhole(const std::string& text) {
  MemberReading reading;
  const PaddedText padded(text);
  Members members(padded);
  std::string_view key;
  Element value;
  while (members.next(key, value)) reading.members.emplace_back(key, simdjson::to_string(value));
  reading.complete = members.complete();
  return reading;
}

// The text appended in pieces of the given sizes, taken in turn and the
// last one repeated; a piece may be empty.
MemberReading readStreamed(std::string_view text, const std::vector<size_t>& sizes) {
  MemberReading reading;
  MemberStream stream;
  std::string_view key;
  Element value;
  size_t at = 0;
  for (size_t i = 0; at < text.size(); ++i) {
    const size_t size = sizes[std::min(i, sizes.size() - 1)];
    stream.append(text.substr(at, size));
    at += size;
    while (stream.next(key, value)) reading.members.emplace_back(key, simdjson::to_string(value));
  }
  const MemberStream::State state = stream.finish();
  EXPECT_NE(state, MemberStream::State::Reading);
  reading.complete = state == MemberStream::State::Complete;
  return reading;
}

std::string longList(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += R"("k)" + std::to_string(i) + R"(":{"label":"member )" + std::to_string(i) + R"(","tags":["{",")" +
            std::string(static_cast<size_t>(i % 70), 'x') + R"("]})";
  }
  return text + "}";
}

TEST(MemberStream, ReadsWhatMembersReadsWhateverThePieces) {
  // A string value of 200 KB with brackets and escapes all along.
  std::string longString;
  while (longString.size() < 200'000) longString += R"(x{y}[z]\"w\\)";
  const std::string texts[] = {
      R"({"k1":{"label":"a","count":1},"k2":{"label":"b","tags":["x","y"]},"k1":{"label":"c"}})",
      "{}",
      " \t\n{ \r\n\"a\" \t: { \"x\" : [ 1 , 2 ] } ,\n \"b\":{}\n} \n\t ",
      R"({"a\\\"b":{"x":1},"a\\\\":{"y":"\\"},"\"":{},"\\":{"\\\"":"\\\""}})",
      R"({"{[":{"v":"}]}","w":"\"}"},"]}":{"s":"{{{"},"}":{"[":["]","}"]}})",
      R"({"a":{"b":{"c":[[{"d":[]}],{}]},"e":[{"f":{"g":null}}]},"h":{"i":[[[]]]}})",
      "{\"" + std::string(1000, 'k') + "\":{\"" + std::string(300, 'v') + "\":1}}",
      "{\"a\":{},\"long\":{\"s\":\"" + longString + "\",\"t\":[\"" + longString + "\"]},\"z\":{}}",
      longList(3000),
      // Truncated: mid-key, mid-value, before the closing brace, after a comma.
      "",
      "{",
      R"({"a":{},"b)",
      R"({"a":{},"b\)",
      R"({"a":{},"b")",
      R"({"a":{},"b":)",
      R"({"a":{},"b":{"x":[1,)",
      R"({"a":{},"b":{"x":"}")",
      R"({"a":{},"b":{"x":1})",
      R"({"a":{},)",
      longList(3000).substr(0, 100'000),
      // Something after the object.
      R"({"a":{}} x)",
      R"({"a":{}}})",
      R"({"a":{}}{})",
      "{}\x0b",
      // Values that are no object.
      R"({"a":{},"b":[],"c":{}})",
      R"({"a":"x"})",
      R"({"a":null})",
      R"({"a":7})",
      R"({"a":{"x":1]}})",
      R"({"a":})",
      // Broken syntax elsewhere.
      R"({"a":{},})",
      R"({,"a":{}})",
      R"({"a":{} "b":{}})",
      R"({"a" {}})",
      R"({a:{}})",
      R"({"\q":{}})",
      R"({"\ud800":{}})",
      R"([])",
      R"( [{"a":{}}])",
      // Invalid UTF-8 in a key and in a value.
      "{\"a\":{},\"\xff\":{}}",
      "{\"a\":{},\"b\xc3\":{}}",
      "{\"a\":{\"x\":\"\xc3\"}}",
  };
  const std::vector<std::vector<size_t>> splits = {{1}, {2}, {3}, {7}, {63}, {64}, {65}, {1, 64}, {0, 5, 0, 130}};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 200));
    const MemberReading whole = readWhole(text);
    std::vector<std::vector<size_t>> sizes = splits;
    sizes.push_back({std::max<size_t>(text.size(), 1)});
    std::mt19937 random(static_cast<unsigned>(text.size()));
    std::vector<size_t>& randomSizes = sizes.emplace_back();
    for (size_t total = 0; total < text.size(); total += randomSizes.back()) randomSizes.push_back(random() % 200);
    randomSizes.push_back(1);
    for (const std::vector<size_t>& split : sizes) {
      SCOPED_TRACE("pieces of " + std::to_string(split.front()) + (split.size() > 1 ? " and on" : ""));
      const MemberReading streamed = readStreamed(text, split);
      EXPECT_EQ(streamed.complete, whole.complete);
      if (whole.complete) {
        EXPECT_EQ(streamed.members, whole.members);
      } else {
        // The stream gives a member before it can know what follows it,
        // which the whole reading checks first: one more at the most.
        ASSERT_GE(streamed.members.size(), whole.members.size());
        EXPECT_LE(streamed.members.size(), whole.members.size() + 1);
        EXPECT_TRUE(std::equal(whole.members.begin(), whole.members.end(), streamed.members.begin()));
      }
    }
  }
}

// Once it has handed over, the stream takes nothing more.
TEST(MemberStream, HandsOverForGood) {
  MemberStream stream;
  stream.append(R"({"a":{},)");
  std::string_view key;
  Element value;
  ASSERT_TRUE(stream.next(key, value));
  EXPECT_EQ(key, "a");
  stream.handOver();
  stream.append(R"("b":{}})");
  EXPECT_FALSE(stream.next(key, value));
  EXPECT_EQ(stream.finish(), MemberStream::State::HandOver);
}

// A member too long for the fast reading is left to json.h, by the stream
// as soon as that much of it has come, without holding it whole.
TEST(MemberStream, HandsOverAMemberTooLongForTheFastReading) {
  const std::string head = R"({"a":{},"long":{"description":")";
  const std::string text = head + std::string(kLongestMember, 'x') + R"("},"z":{}})";
  const MemberReading whole = readWhole(text);
  EXPECT_FALSE(whole.complete);
  ASSERT_EQ(whole.members.size(), 1U);

  MemberStream stream;
  std::string_view key;
  Element value;
  stream.append(std::string_view(text).substr(0, head.size()));
  ASSERT_TRUE(stream.next(key, value));
  EXPECT_EQ(key, "a");
  stream.append(std::string(kLongestMember, 'x'));
  EXPECT_FALSE(stream.next(key, value));
  EXPECT_EQ(stream.state(), MemberStream::State::HandOver);

  const std::string justShortEnough = head + std::string(kLongestMember - 100, 'x') + R"("},"z":{}})";
  EXPECT_TRUE(readWhole(justShortEnough).complete);
  EXPECT_TRUE(readStreamed(justShortEnough, {1 << 16}).complete);
}

// The scan resumed on each longer view of the text, and on one that lost
// the bytes already scanned, ends where valueEnd ends.
TEST(ValueScan, ResumedFindsTheSameEnd) {
  std::vector<std::string> texts = {
      "{}",
      R"({"a":[1,{"b":"}"}]} tail)",
      R"({"\"}":"]"})",
      R"({"a\\":"}"} x)",
      "{",
      R"({"open)",
      "}",
      "{\"" + std::string(61, 'x') + "\\\"}" + std::string(70, ']') + "\"}",
      "{\"" + std::string(63, 'x') + "\\" + "\"}\"" + std::string(200, '{') + std::string(200, '}') + "}",
  };
  std::mt19937 random(11);
  for (const std::string alphabet : {"\"\\{}[]aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "\"{}[]aaaaaaaaaa"}) {
    for (int round = 0; round < 3000; ++round) {
      std::string text = "{";
      const size_t length = random() % 400;
      for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
      texts.push_back(std::move(text));
    }
  }
  auto resumed = [](std::string_view text, size_t piece, size_t dropAt) {
    ValueScan scan(0);
    size_t scanned = 0;
    size_t dropped = 0;
    for (;;) {
      // Once the scan has passed `dropAt`, the bytes before it go.
      if (dropped == 0 && dropAt > 0 && scanned >= dropAt) {
        scan.dropped(dropAt);
        dropped = dropAt;
      }
      const size_t seen = std::min(scanned + piece, text.size());
      const size_t end = scan.scan(text.substr(dropped, seen - dropped));
      if (end == std::string_view::npos) return end;
      if (end != ValueScan::kNotYet) return end + dropped;
      if (seen == text.size()) return std::string_view::npos;
      scanned = seen;
    }
  };
  for (const std::string& text : texts) {
    const size_t end = valueEnd(text, 0);
    for (const size_t piece : {size_t{1}, size_t{5}, size_t{63}, size_t{64}, size_t{65}, size_t{100}}) {
      ASSERT_EQ(resumed(text, piece, 0), end) << "pieces of " << piece << ": " << text;
    }
    const size_t dropAt = text.size() / 3;
    ASSERT_EQ(resumed(text, 7, dropAt), end) << "dropping " << dropAt << ": " << text;
  }
}

}  // namespace
}  // namespace base::json::fast
