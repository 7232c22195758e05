/*
 * Tests that the JSON decoder, the encoder and the syntax check behave as Go does, down to the
 * wording of errors. Small records name their fields in jsonFields; the tests decode text into
 * them and compare the status, the stored fields or the text encoded again with what is expected.
 * Two tests read their data from SORVANE_VECTORS_DIR, the others carry it inline. For the decoding
 * vectors, goNamed turns a record into a Value keyed by Go field names, so that it can be compared
 * with the stored outcome.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

namespace base::json {
namespace {

// The Go types that the decoding vectors use.
struct CFSpaceFields {
  std::string Guid, Name;
  // The name that error texts give for this type when the JSON holds another kind of value.
  static constexpr std::string_view kJsonGoType = "main.CFConfigJsonSpaceFields";
  static void jsonFields(auto& r, auto& f) {
    // With a single name, the Go field name is the JSON key as well.
    f("Guid", r.Guid);
    f("Name", r.Name);
  }
};

struct CFOrganizationFields {
  std::string Guid, Name;
  static constexpr std::string_view kJsonGoType = "main.CFConfigJsonOrganizationFields";
  static void jsonFields(auto& r, auto& f) {
    f("Guid", r.Guid);
    f("Name", r.Name);
  }
};

struct CFConfigJson {
  std::string AccessToken;
  CFSpaceFields SpaceFields;
  CFOrganizationFields OrganizationFields;
  std::string Locale;
  static constexpr std::string_view kJsonGoType = "main.CFConfigJson";
  static void jsonFields(auto& r, auto& f) {
    f("AccessToken", r.AccessToken);
    f("SpaceFields", r.SpaceFields);
    f("OrganizationFields", r.OrganizationFields);
    f("Locale", r.Locale);
  }
};

// StatusMessages is a Go slice: optional keeps nil apart from empty.
template <class Messages>
struct BasicRec {
  std::string Id;
  int64_t Phase = 0;
  int32_t Duration = 0;
  bool AutoTransition = false;
  Messages StatusMessages;
  double Ratio = 0;
  static constexpr std::string_view kJsonGoType = "main.Rec";
  static void jsonFields(auto& r, auto& f) {
    f("Id", "id", r.Id);
    // The member is an int64_t, but an error has to name the Go type int.
    f("Phase", "phase", r.Phase, GoType("int"));
    f("Duration", "desired_duration", r.Duration);
    f("AutoTransition", "autotransition", r.AutoTransition);
    f("StatusMessages", "status_messages", r.StatusMessages);
    f("Ratio", "ratio", r.Ratio);
  }
};
using Rec = BasicRec<std::optional<std::vector<std::string>>>;
using PlainRec = BasicRec<std::vector<std::string>>;

// The keys foo and FOO differ only in letter case, so a key may match two fields.
struct Twins {
  std::string Lower, Upper, Key, Size, Other;
  static constexpr std::string_view kJsonGoType = "main.Twins";
  static void jsonFields(auto& r, auto& f) {
    f("Lower", "foo", r.Lower);
    f("Upper", "FOO", r.Upper);
    f("Key", "key", r.Key);
    f("Size", "size", r.Size);
    f("Other", "other", r.Other);
  }
};

// A record seen as the vectors show it: Go field names as keys.
template <class T>
Value goNamed(const T& value);

// Handed to jsonFields as f. It writes each member under its Go name and ignores the JSON key. It
// holds a reference, so the Value must outlive it.
struct GoNamer : FieldVisitor<GoNamer> {
  explicit GoNamer(Value& o) : out(o) {}
  template <class M>
  void field(std::string_view goName, std::string_view, const M& member, FieldOptions) {
    out[std::string(goName)] = goNamed(member);
  }
  Value& out;
};

// Records become objects and vectors become arrays, both by recursion through GoNamer or the loop;
// everything else goes to a constructor of Value. GoNamer calls this function too, which is why it
// is declared before that struct.
template <class T>
Value goNamed(const T& value) {
  if constexpr (Record<T>) {
    Value object = Value::object();
    GoNamer namer(object);
    T::jsonFields(value, namer);
    return object;
  } else if constexpr (detail::OptionalTraits<T>::value) {
    // An empty optional becomes null, as the vectors show a nil pointer or nil slice.
    return value ? goNamed(*value) : Value();
  } else if constexpr (detail::VectorTraits<T>::value) {
    Value array = Value::array();
    for (const auto& element : value) array.push_back(goNamed(element));
    return array;
  } else {
    return Value(value);
  }
}

// A file that cannot be opened gives an empty string, so the failure shows up only where the
// content is used.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string vectorsFile(std::string_view name) {
  return readFile(std::string(SORVANE_VECTORS_DIR) + "/" + std::string(name));
}

// The bytes in input_hex are parted by white space: "ff 0a" gives two bytes, while "ff0a" would be
// read as one number. Where it is absent or null, the plain text in input is taken.
std::string inputOf(const Value& vector) {
  if (!vector.contains("input_hex") || vector["input_hex"].is_null()) {
    return vector["input"].get<std::string>();
  }
  std::string bytes;
  std::istringstream hex(vector["input_hex"].get<std::string>());
  unsigned byte = 0;
  while (hex >> std::hex >> byte) bytes += static_cast<char>(byte);
  return bytes;
}

template <class T>
void expectGoOutcome(const Value& vector, Value expectedRecord) {
  SCOPED_TRACE(vector["id"].get<std::string>());
  T target{};
  const Status status = Decode(inputOf(vector), target);
  const Value& expected = vector["go1.4"];
  if (expected["error"].is_null()) {
    // The streamed part runs only if the expectation fails, so error() is not called on a success.
    EXPECT_TRUE(status) << status.error().text();
  } else {
    // A failed ASSERT leaves only this helper, so the caller goes on with its next vector.
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), expected["error"].get<std::string>());
  }
  // The record is compared after an error too, since what was stored in spite of it is part of
  // Go's outcome.
  EXPECT_EQ(goNamed(target), expectedRecord);
}

TEST(JsonDecode, MatchesGo14Vectors) {
  const Value file = Value::parse(vectorsFile("json_decode.json"));
  // Without this, a file with an empty list would pass with nothing checked.
  ASSERT_GT(file["vectors"].size(), 0u);
  for (const Value& vector : file["vectors"]) {
    const std::string target = vector["target"].get<std::string>();
    const Value& record = vector["go1.4"]["record"];
    if (target == "CFConfigJson") {
      expectGoOutcome<CFConfigJson>(vector, record);
    } else if (target == "*CFConfigJson") {
      // Go's pointer target is an optional here, which keeps a decoded null apart from an empty
      // record.
      expectGoOutcome<std::optional<CFConfigJson>>(vector, record);
    } else if (target == "Twins") {
      expectGoOutcome<Twins>(vector, record);
    } else if (target == "Rec") {
      expectGoOutcome<Rec>(vector, record);
      // A plain vector cannot be nil: Go's nil slice reads as empty.
      Value plain = record;
      if (plain["StatusMessages"].is_null()) plain["StatusMessages"] = Value::array();
      expectGoOutcome<PlainRec>(vector, plain);
    } else {
      // A vector for a type not handled above must fail, or it would go unchecked unnoticed.
      ADD_FAILURE() << "unknown target " << target;
    }
  }
}

struct SyntaxCase {
  std::string input;
  std::string error;  // empty: valid
};

TEST(JsonSyntax, GoScannerTexts) {
  // The errors for "-", "1.", "1e" and "tru" blame a space that is not in the input: the check
  // feeds one after the last byte to end an open number or literal. A byte from 0x80 up is shown
  // as the code point of the same number, so 0xff appears as the two UTF-8 bytes c3 bf.
  const SyntaxCase cases[] = {
      {"{}", ""},
      {" [ ] ", ""},
      {"-0.5e+3", ""},
      {"\"\\ud800\\/\"", ""},
      {"-", "invalid character ' ' in numeric literal"},
      {"1.", "invalid character ' ' after decimal point in numeric literal"},
      {"1e", "invalid character ' ' in exponent of numeric literal"},
      {"1e+x", "invalid character 'x' in exponent of numeric literal"},
      {"01", "invalid character '1' after top-level value"},
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"[nulx]", "invalid character 'x' in literal null (expecting 'l')"},
      {"fAlse", "invalid character 'A' in literal false (expecting 'a')"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"abc", "unexpected end of JSON input"},
      {"[", "unexpected end of JSON input"},
      {"'", "invalid character '\\'' looking for beginning of value"},
      {"\\", "invalid character '\\\\' looking for beginning of value"},
      {"\x01", "invalid character '\\x01' looking for beginning of value"},
      {"\x7f", "invalid character '\\u007f' looking for beginning of value"},
      {"\x80", "invalid character '\\u0080' looking for beginning of value"},
      {"\xa0", "invalid character '\\u00a0' looking for beginning of value"},
      {"\xad", "invalid character '\\u00ad' looking for beginning of value"},
      {"\xff", "invalid character '\xc3\xbf' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Status status = CheckValid(c.input);
    if (c.error.empty()) {
      EXPECT_TRUE(status) << status.error().text();
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().text(), c.error);
    }
  }
}

// nested(2) is "[[]]": the depth counts the brackets open at once.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonSyntax, NestingIsCapped) {
  // The cap itself is still allowed; one bracket more is refused.
  EXPECT_TRUE(CheckValid(nested(kMaxDepth)));
  const Status status = CheckValid(nested(kMaxDepth + 1));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "invalid character '[' exceeded max depth");

  // The deepest accepted text decodes and encodes without exhausting the stack.
  Value value;
  ASSERT_TRUE(Decode(nested(kMaxDepth), value));
  EXPECT_EQ(Encode(value), nested(kMaxDepth));
  CFConfigJson skipped;
  // The object takes one level itself, so only kMaxDepth - 1 are left for the array. "x" is no
  // field of the record, so this tests that a value of full depth is skipped and that the field
  // after it is still read.
  EXPECT_TRUE(Decode("{\"x\":" + nested(kMaxDepth - 1) + ",\"Locale\":\"l\"}", skipped));
  EXPECT_EQ(skipped.Locale, "l");

  std::string objects;
  // Each round opens one more object as the value of "a", after a "b", so that sorting has
  // something to move at every level.
  for (size_t i = 0; i < kMaxDepth; ++i) objects += "{\"b\":1,\"a\":";
  objects += "null" + std::string(kMaxDepth, '}');
  ASSERT_TRUE(Decode(objects, value));
  EXPECT_EQ(Encode(value), objects);
  Value copy;
  // The source is a Value here and not text; this way of decoding must bear the same depth.
  ASSERT_TRUE(Decode(value, copy));
  const std::string sorted = Encode(SortKeys(std::move(copy)));
  // 24 characters are four times {"a": with five characters, and then {"a" with four. They show
  // that sorting reached the inner objects and not just the outermost one.
  EXPECT_EQ(sorted.substr(0, 24), R"({"a":{"a":{"a":{"a":{"a")");
  // Sorting moves members and neither drops nor adds any, so the length stays the same.
  EXPECT_EQ(sorted.size(), objects.size());
}

struct Nested {
  int32_t A = 0;
  int32_t B = 0;
  static constexpr std::string_view kJsonGoType = "main.Nested";
  static void jsonFields(auto& r, auto& f) {
    f("A", "a", r.A);
    f("B", "b", r.B);
  }
};

// Fields of many kinds, so that one record can show the rules for each. The defaults must agree
// with kTypedZero, which spells them out as JSON.
struct Typed {
  std::string s;
  int32_t i32 = 0;
  int64_t i64 = 0;
  int64_t goInt = 0;
  uint32_t u32 = 0;
  double f64 = 0;
  float f32 = 0;
  bool b = false;
  std::vector<std::string> list;
  std::array<int32_t, 2> pair{};
  Nested nested;
  std::vector<Nested> items;
  Value any;
  Object map;
  static constexpr std::string_view kJsonGoType = "main.Typed";
  static void jsonFields(auto& r, auto& f) {
    f("S", "s", r.s);
    f("I32", "i32", r.i32);
    f("I64", "i64", r.i64);
    // The JSON key is "int" as well as the Go type; only the GoType argument goes into the error
    // text.
    f("GoInt", "int", r.goInt, GoType("int"));
    f("U32", "u32", r.u32);
    f("F64", "f64", r.f64);
    f("F32", "f32", r.f32);
    f("B", "b", r.b);
    f("List", "list", r.list);
    f("Pair", "pair", r.pair);
    f("Nested", "nested", r.nested);
    f("Items", "items", r.items);
    f("Any", "any", r.any);
    f("Map", "map", r.map);
  }
};

// The keys must stand in the order of Typed::jsonFields, because the results are compared as
// encoded text.
constexpr std::string_view kTypedZero =
    R"({"s":"","i32":0,"i64":0,"int":0,"u32":0,"f64":0,"f32":0,"b":false,"list":[],"pair":[0,0],)"
    R"("nested":{"a":0,"b":0},"items":[],"any":null,"map":{}})";

struct TypedCase {
  std::string input;
  std::string error;   // empty: no error
  std::string record;  // the record afterwards, encoded
};

// Replaces the members of the zero record named in patch.
std::string typedWith(std::string_view patch) {
  // Value::parse keeps whole numbers as integers. Decode would make them float64, and the smallest
  // int64 would not be written back digit for digit.
  Value record = Value::parse(kTypedZero);
  const Value changes = Value::parse(patch);
  // Assigning to a key that exists keeps its place, so the text stays in the declared order.
  for (const auto& [key, value] : changes.items()) record[key] = value;
  return Encode(record);
}

TEST(JsonDecode, TypeRulesPerFieldKind) {
  // What must come out when the only member of the input was refused.
  const std::string zero = typedWith("{}");
  // An error need not end the decoding. A string given for a bool, or 1.0 for an int, is noted,
  // and the "s" after it is still stored. A plain number given for a bool stops at once: in
  // {"s":"x","b":1,"i32":2} the 2 is not stored. Fixed arrays drop surplus elements and fill
  // missing ones with zero. A number too large for its type is an error, but -1e-400 is merely
  // rounded to -0. A vector element that was refused still exists, with its zero values.
  const TypedCase cases[] = {
      {R"({"i32":-2147483648,"i64":-9223372036854775808,"u32":4294967295})", "",
       typedWith(R"({"i32":-2147483648,"i64":-9223372036854775808,"u32":4294967295})")},
      {R"({"i32":"1"})", "json: cannot unmarshal string into Go value of type int32", zero},
      {R"({"i32":2147483648})", "json: cannot unmarshal number 2147483648 into Go value of type int32", zero},
      {R"({"i64":-9223372036854775809})",
       "json: cannot unmarshal number -9223372036854775809 into Go value of type int64", zero},
      {R"({"int":1.0,"s":"after"})", "json: cannot unmarshal number 1.0 into Go value of type int",
       typedWith(R"({"s":"after"})")},
      {R"({"u32":-1})", "json: cannot unmarshal number -1 into Go value of type uint32", zero},
      {R"({"f64":1e400})", "json: cannot unmarshal number 1e400 into Go value of type float64", zero},
      {R"({"f64":-1e-400,"f32":0.5})", "", typedWith(R"({"f64":-0.0,"f32":0.5})")},
      {R"({"f32":1e39})", "json: cannot unmarshal number 1e39 into Go value of type float32", zero},
      {R"({"b":"true","s":"x"})", "json: cannot unmarshal string into Go value of type bool",
       typedWith(R"({"s":"x"})")},
      {R"({"s":"x","b":1,"i32":2})", "json: cannot unmarshal number into Go value of type bool",
       typedWith(R"({"s":"x"})")},
      {R"({"s":["x"]})", "json: cannot unmarshal array into Go value of type string", zero},
      {R"({"list":"a"})", "json: cannot unmarshal string into Go value of type []string", zero},
      {R"({"list":{}})", "json: cannot unmarshal object into Go value of type []string", zero},
      {R"({"list":1})", "json: cannot unmarshal number into Go value of type []string", zero},
      {R"({"pair":[1,2,3]})", "", typedWith(R"({"pair":[1,2]})")},
      {R"({"pair":[5]})", "", typedWith(R"({"pair":[5,0]})")},
      {R"({"pair":{}})", "json: cannot unmarshal object into Go value of type [2]int32", zero},
      {R"({"nested":[]})", "json: cannot unmarshal array into Go value of type main.Nested", zero},
      {R"({"nested":1})", "json: cannot unmarshal number into Go value of type main.Nested", zero},
      {R"({"items":[{"a":1},{"b":"x"}],"s":"y"})",
       "json: cannot unmarshal string into Go value of type int32",
       typedWith(R"({"items":[{"a":1,"b":0},{"a":0,"b":0}],"s":"y"})")},
      {R"({"items":[{"a":1},true]})", "json: cannot unmarshal bool into Go value of type main.Nested",
       typedWith(R"({"items":[{"a":1,"b":0},{"a":0,"b":0}]})")},
      {R"({"any":{"k":[1,"x",null,true]}})", "", typedWith(R"({"any":{"k":[1,"x",null,true]}})")},
      {R"({"any":1e400})", "json: cannot unmarshal number 1e400 into Go value of type float64", zero},
      {R"({"any":[1e400,2]})", "json: cannot unmarshal number 1e400 into Go value of type float64",
       typedWith(R"({"any":[null,2]})")},
      {R"({"map":[]})", "json: cannot unmarshal array into Go value of type map[string]interface {}",
       zero},
      {R"({"map":{"z":1,"a":{}}})", "", typedWith(R"({"map":{"z":1,"a":{}}})")},
      {R"({"S":"folded","I32":3,"LIST":["a"]})", "", typedWith(R"({"s":"folded","i32":3,"list":["a"]})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Typed typed;
    const Status status = Decode(c.input, typed);
    if (c.error.empty()) {
      EXPECT_TRUE(status) << status.error().text();
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().text(), c.error);
    }
    // Compared whether or not there was an error, so a refused value that changed its field would
    // show.
    EXPECT_EQ(Encode(typed), c.record);
  }
}

// Random edits of valid texts: the syntax check agrees with an independent
// parser, a valid text keeps its content through Value, and nothing crashes.
TEST(JsonSyntax, AgreesWithIndependentParserOnMutatedTexts) {
  const std::string seeds[] = {
      R"({"s":"x","i32":-12,"list":["a","b"],"nested":{"a":1.5e3,"b":true},"any":[null,false,{}]})",
      R"([0,-0.25,1E+2,"\"\/\n",[[],{}],{"k":{"k":"v"}}])",
  };
  // The bytes on which JSON syntax turns, letters of the literals, a control byte and three bytes
  // outside ASCII.
  const std::string alphabet = "{}[]\":,0123456789.eE+-tfnulrsa \\/\t\x01\xc3\xa9\xff";
  // The seed fixes the engine's sequence, so a failure can be repeated. The distribution below may
  // map that sequence differently in another standard library.
  std::mt19937 random(20240517);
  // Gives 0 to bound - 1. The bound must not be 0, since bound - 1 would wrap around to the
  // largest size_t.
  auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random); };
  for (int round = 0; round < 3000; ++round) {
    std::string text = seeds[pick(std::size(seeds))];
    // One to three edits. Erasing may leave the text empty, and then pick has no position to
    // choose from.
    for (size_t edits = 1 + pick(3); edits > 0 && !text.empty(); --edits) {
      const size_t at = pick(text.size());
      const char c = alphabet[pick(alphabet.size())];
      switch (pick(3)) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        default: text.erase(at, 1);
      }
    }
    SCOPED_TRACE(text);
    const bool valid = static_cast<bool>(CheckValid(text));
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plain && text.find("\\u") == std::string::npos) {
      EXPECT_EQ(valid, Value::accept(text));
    }
    Typed typed;
    Object object;
    Value value;
    const bool decoded = static_cast<bool>(Decode(text, value));
    // Most mutated texts do not fit these types. Only the return matters, so the status is
    // dropped.
    static_cast<void>(Decode(text, typed));
    static_cast<void>(Decode(text, object));
    // A valid text may still fail to decode, for example when an edit makes a number too large for
    // a float64.
    if (decoded && plain) {
      // Both sides are parsed because the texts may differ in form: 1E+2 comes back as 100.
      EXPECT_EQ(Value::parse(Encode(value)), Value::parse(text));
    }
  }
}

TEST(JsonDecode, FilledRecordKeepsWhatTheTextDoesNotSet) {
  Typed typed;
  typed.s = "kept";
  typed.list = {"a", "b", "c"};
  typed.items = {Nested{1, 2}, Nested{3, 4}};
  typed.any = "before";
  typed.map["old"] = 1;

  // The object is complete before the stray x. The syntax of the whole text is checked before
  // anything is stored, so even "s" keeps its old value.
  EXPECT_FALSE(Decode(R"({"s":"new","list":[]} x)", typed));
  EXPECT_EQ(typed.s, "kept") << "a syntax error stores nothing";
  // For a record, null is no error and changes nothing.
  EXPECT_TRUE(Decode("null", typed));
  EXPECT_EQ(typed.s, "kept");

  // Elements are decoded into the existing ones and the rest cut off; null
  // empties a vector or map and resets a Value.
  ASSERT_TRUE(Decode(R"({"s":null,"items":[{"a":9}],"list":null,"any":null,"map":{"new":2}})", typed));
  // A string ignores null, unlike the vector, the map and the Value in the same text.
  EXPECT_EQ(typed.s, "kept");
  ASSERT_EQ(typed.items.size(), 1u);
  EXPECT_EQ(typed.items[0].A, 9);
  // The first element is reused and not built anew, so the B it had before remains.
  EXPECT_EQ(typed.items[0].B, 2);
  EXPECT_TRUE(typed.list.empty());
  EXPECT_TRUE(typed.any.is_null());
  // Decoding into a filled map adds to it; only null clears it, as below.
  EXPECT_EQ(Encode(typed.map), R"({"old":1,"new":2})");
  ASSERT_TRUE(Decode(R"({"map":null})", typed));
  EXPECT_TRUE(typed.map.empty());
}

TEST(JsonDecode, TopLevelScalarsAndValues) {
  std::string text;
  EXPECT_TRUE(Decode("\"a\\u00e9\\ud83d\\ude00\\udc00\"", text));
  EXPECT_EQ(text, "a\xc3\xa9\xf0\x9f\x98\x80\xef\xbf\xbd");
  const Status number = Decode("5", text);
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error().text(), "json: cannot unmarshal number into Go value of type string");

  // Every number of a Value is a float64, as in a Go interface{}.
  Value value;
  ASSERT_TRUE(Decode(R"({"z":1,"a":[true,null,"s"],"n":1000000,"m":-0.000012})", value));
  EXPECT_TRUE(value["z"].is_number_float());
  // Members keep the order in which they were read; only SortKeys reorders them. The 1000000 comes
  // back as 1e+06 because it is held as a float64.
  EXPECT_EQ(Encode(value), R"({"z":1,"a":[true,null,"s"],"n":1e+06,"m":-1.2e-05})");
  EXPECT_EQ(Encode(SortKeys(value)), R"({"a":[true,null,"s"],"m":-1.2e-05,"n":1e+06,"z":1})");
}

TEST(JsonDecode, GenericObject) {
  Object object;
  ASSERT_TRUE(Decode(R"({"b":{"x":1},"a":2,"b":3})", object));
  ASSERT_EQ(object.size(), 2u);
  // The repeated "b" keeps its first place but takes the last value whole: 3 replaces the object
  // and is not merged into it.
  EXPECT_EQ(object.begin()->first, "b");
  EXPECT_EQ(object["b"], Value(3.0));

  ASSERT_TRUE(Decode("null", object));
  // Here null empties the target, whereas a record would be left as it was.
  EXPECT_TRUE(object.empty());

  const std::pair<std::string, std::string> refused[] = {{"[]", "array"},
                                                         {"\"x\"", "string"},
                                                         {"true", "bool"},
                                                         {"5", "number"}};
  for (const auto& [input, kind] : refused) {
    const Status status = Decode(input, object);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(),
              "json: cannot unmarshal " + kind + " into Go value of type map[string]interface {}");
  }
}

// The list answer: members of a key-to-value object decoded one by one into
// records, each through Go's encode-and-decode of the member.
struct PhaseSummary {
  int64_t Id = 0;
  int32_t DesiredDuration = 0;
  static constexpr std::string_view kJsonGoType = "model.PhaseSummary";
  static void jsonFields(auto& r, auto& f) {
    // A plain int64_t here, yet errors must name the Go type model.Phase.
    f("Id", "id", r.Id, GoType("model.Phase"));
    f("DesiredDuration", "desired_duration", r.DesiredDuration);
  }
};

struct Summary {
  std::string Id, Label;
  std::vector<PhaseSummary> Phases;
  int64_t CurrentPhase = 0;
  static constexpr std::string_view kJsonGoType = "model.DeploySummary";
  static void jsonFields(auto& r, auto& f) {
    f("Id", "_id", r.Id);
    f("Label", "label", r.Label);
    f("Phases", "phases", r.Phases);
    f("CurrentPhase", "current_phase", r.CurrentPhase, GoType("model.Phase"));
  }
};

TEST(JsonDecode, MembersOfGenericObjectIntoRecords) {
  Object list;
  // The four members show, in turn, a value that is no object, a field of the wrong type, a number
  // that changes its form on the way, and two keys for one field.
  ASSERT_TRUE(Decode(R"({"k1":5,"k2":{"label":"web","current_phase":"Test","_ID":"d2"},)"
                     R"("k3":{"phases":[{"id":2,"desired_duration":999999},{"desired_duration":1000000}]},)"
                     R"("k4":{"label":"a","Label":"b"}})",
                     list));
  std::vector<std::pair<Summary, std::string>> decoded;
  for (const auto& [key, member] : list) {
    Summary summary;
    const Status status = Decode(member, summary);
    // The record is kept even when decoding failed, so that the checks below can see what was
    // stored.
    decoded.emplace_back(summary, status ? "" : status.error().text());
  }
  ASSERT_EQ(decoded.size(), 4u);
  EXPECT_EQ(decoded[0].second, "json: cannot unmarshal number into Go value of type model.DeploySummary");
  EXPECT_EQ(decoded[1].second, "json: cannot unmarshal string into Go value of type model.Phase");
  // In sorted order "label" follows the refused "current_phase", so decoding went on after the
  // error.
  EXPECT_EQ(decoded[1].first.Label, "web");
  // "_ID" reaches the field "_id", as letter case does not count when keys are matched.
  EXPECT_EQ(decoded[1].first.Id, "d2");
  // Go writes the float64 1000000 as 1e+06, which no integer field takes.
  EXPECT_EQ(decoded[2].second, "json: cannot unmarshal number 1e+06 into Go value of type int32");
  ASSERT_EQ(decoded[2].first.Phases.size(), 2u);
  EXPECT_EQ(decoded[2].first.Phases[0].Id, 2);
  // 999999 is below a million and written in plain digits, so the integer field takes it.
  EXPECT_EQ(decoded[2].first.Phases[0].DesiredDuration, 999999);
  // The refused number leaves the zero value, and the element itself is still there.
  EXPECT_EQ(decoded[2].first.Phases[1].DesiredDuration, 0);
  // A Go map is written with sorted keys, so "label" comes last and wins.
  EXPECT_EQ(decoded[3].first.Label, "a");
}

enum class Phase : int64_t { Initial, Rampup, Test };
struct Label {
  std::string text;
};

}  // namespace

// A specialization cannot stand in the anonymous namespace when its template belongs to
// base::json, so that namespace is closed before this and opened again after it.
template <>
struct Codec<Phase> {
  // Errors name this type and not the wire type, so a bad phase is reported as model.Phase.
  static constexpr std::string_view goType = "model.Phase";
  using Wire = int64_t;
  static Wire toWire(const Phase& p) { return static_cast<Wire>(p); }
  // Any int64_t is accepted, also one without an enumerator. Since the enum fixes its underlying
  // type, the cast is well defined for all of them.
  static Phase fromWire(Wire w) { return static_cast<Phase>(w); }
};

template <>
struct Codec<Label> {
  static constexpr std::string_view goType = "main.Label";
  using Wire = std::string;
  static Wire toWire(const Label& l) { return l.text; }
  static Label fromWire(Wire w) { return Label{std::move(w)}; }
};

namespace {

struct WithCustom {
  Phase phase = Phase::Initial;
  // A vector of a custom type needs no Codec of its own; its elements go through Codec<Phase>.
  std::vector<Phase> history;
  Label label;
  static constexpr std::string_view kJsonGoType = "main.WithCustom";
  static void jsonFields(auto& r, auto& f) {
    f("Phase", "phase", r.phase);
    f("History", "history", r.history);
    f("Label", "label", r.label);
  }
};

TEST(JsonCodec, CustomScalarsTravelAsTheirWireType) {
  WithCustom custom;
  ASSERT_TRUE(Decode(R"({"phase":2,"history":[0,1],"label":"v2"})", custom));
  EXPECT_EQ(custom.phase, Phase::Test);
  EXPECT_EQ(custom.label.text, "v2");
  EXPECT_EQ(Encode(custom), R"({"phase":2,"history":[0,1],"label":"v2"})");

  // The texts follow the Codec: a vector puts [] before its goType. As with built-in types, a
  // number that is no integer is quoted in the error, while a number given for a string is not.
  const std::pair<std::string, std::string> errors[] = {
      {R"({"phase":"Test"})", "json: cannot unmarshal string into Go value of type model.Phase"},
      {R"({"history":{}})", "json: cannot unmarshal object into Go value of type []model.Phase"},
      {R"({"phase":1.5})", "json: cannot unmarshal number 1.5 into Go value of type model.Phase"},
      {R"({"label":7})", "json: cannot unmarshal number into Go value of type main.Label"},
  };
  for (const auto& [input, error] : errors) {
    WithCustom target;
    // Rampup is not the default, so a field reset by a refused value would be noticed.
    target.phase = Phase::Rampup;
    const Status status = Decode(input, target);
    ASSERT_FALSE(status) << input;
    EXPECT_EQ(status.error().text(), error);
    EXPECT_EQ(target.phase, Phase::Rampup) << "a refused value changes nothing";
  }
}

TEST(JsonEncode, StringsEscapedAsGoDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c/", R"("a\"b\\c/")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"a\xff" "b", R"("a\ufffdb")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},
      {"\xc3\xa9\xe2\x98\xba\xef\xbf\xbd\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x98\xba\xef\xbf\xbd\xf0\x9f\x98\x80\""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(Encode(input), expected);
}

TEST(JsonEncode, FloatsInGoShortestForm) {
  // The cases mark where the exponent form begins: 123456 is plain and 1e6 is not; 0.0001 is plain
  // and 0.00001 is not. The exponent has at least two digits, and the digits before it are the
  // fewest that read back as the same double.
  const std::pair<double, std::string> cases[] = {
      {0, "0"},          {-0.0, "-0"},           {100, "100"},
      {123456, "123456"}, {1e6, "1e+06"},        {1234567, "1.234567e+06"},
      {3e9, "3e+09"},    {1e21, "1e+21"},        {1e100, "1e+100"},
      {0.5, "0.5"},      {-1.5, "-1.5"},         {0.0001, "0.0001"},
      {0.00001, "1e-05"}, {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(Encode(value), expected) << expected;
  // A float must be shortened as a float. Widened to double first, 0.1f would come out as
  // 0.10000000149011612.
  EXPECT_EQ(Encode(0.1f), "0.1");
  // JSON has no way to write NaN, so it becomes null.
  EXPECT_EQ(Encode(std::numeric_limits<double>::quiet_NaN()), "null");
}

struct Flag {
  std::string Name, Description;
  bool HasValue = false;
  static constexpr std::string_view kJsonGoType = "plugin.Flag";
  static void jsonFields(auto& r, auto& f) {
    f("Name", r.Name);
    f("Description", r.Description);
    f("HasValue", r.HasValue);
  }
};

struct Command {
  std::string Name, Usage;
  std::vector<Flag> Flags;
  std::vector<std::string> Aliases;
  std::optional<Flag> Extra;
  static constexpr std::string_view kJsonGoType = "plugin.Command";
  static void jsonFields(auto& r, auto& f) {
    f("Name", r.Name);
    f("Usage", r.Usage);
    f("Flags", r.Flags);
    // Written as null when empty, like a nil slice in Go. Flags lacks the option and is written as
    // [].
    f("Aliases", r.Aliases, NullWhenEmpty);
    f("Extra", r.Extra);
  }
};

TEST(JsonEncode, RecordsInDeclaredOrder) {
  // The values follow the order in which the members are declared, so moving a member of Command
  // or Flag changes what this line means.
  Command command{"create", "cv create <a> <b>", {{"-q", "Quiet & calm", false}}, {}, std::nullopt};
  const std::string compact = Encode(command);
  EXPECT_EQ(compact,
            R"({"Name":"create","Usage":"cv create \u003ca\u003e \u003cb\u003e",)"
            R"("Flags":[{"Name":"-q","Description":"Quiet \u0026 calm","HasValue":false}],)"
            R"("Aliases":null,"Extra":null})");
  EXPECT_EQ(Encode(Command{}), R"({"Name":"","Usage":"","Flags":[],"Aliases":null,"Extra":null})");

  Command back;
  ASSERT_TRUE(Decode(compact, back));
  // Comparing text also covers the null members: they are read as an empty vector and an empty
  // optional, which are written as null again.
  EXPECT_EQ(Encode(back), compact);
}

TEST(JsonEncode, IndentLikeMarshalIndent) {
  Value value;
  ASSERT_TRUE(Decode(R"({"a":[],"b":{},"c":[1,{"d":"x:,{[\"]"}],"e":"\\"})", value));
  // The prefix > stands before every line except the first, and empty containers stay on one line.
  // The string in "d" holds a colon, a comma, brackets and an escaped quote, none of which may be
  // taken for structure.
  EXPECT_EQ(EncodeIndent(value, ">", "  "),
            "{\n"
            ">  \"a\": [],\n"
            ">  \"b\": {},\n"
            ">  \"c\": [\n"
            ">    1,\n"
            ">    {\n"
            ">      \"d\": \"x:,{[\\\"]\"\n"
            ">    }\n"
            ">  ],\n"
            ">  \"e\": \"\\\\\"\n"
            ">}");
  EXPECT_EQ(EncodeIndent(Value::array(), "", "\t"), "[]");
}

// Indented, nesting takes room quadratic in its depth: 10,000 levels, some
// 200 MB. Refused once past the limit (how soon is the fuzz targets' and
// the benchmarks' to see: a clock here fails on a loaded machine).
TEST(JsonEncode, IndentWithinALimit) {
  Value value;
  ASSERT_TRUE(Decode(R"({"a":[1,{"b":"c"}],"d":{}})", value));
  const std::string whole = EncodeIndent(value, "", "  ");
  // The limit is inclusive: a text of exactly that many bytes is returned, and with one byte less
  // there is no result at all, not a shortened one.
  EXPECT_EQ(EncodeIndentWithin(value, "", "  ", whole.size()), whole);
  EXPECT_EQ(EncodeIndentWithin(value, "", "  ", whole.size() - 1), std::nullopt);

  Value deep;
  ASSERT_TRUE(Decode(nested(kMaxDepth), deep));
  // The limit is 16 * 1,048,576 = 16,777,216 bytes. With two spaces a level, on the way in and
  // again on the way out, 10,000 levels need about 2 * 2 * 10,000 * 10,000 / 2 = 200,000,000.
  EXPECT_EQ(EncodeIndentWithin(deep, "", "  ", size_t{16} << 20), std::nullopt);
}

// The Cloud Foundry CLI's configuration record, for a byte-exact round trip
// of the files it writes.
struct CfQuota {
  std::string Name;
  int64_t MemoryLimit = 0, InstanceMemoryLimit = 0, RoutesLimit = 0, ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;
  static constexpr std::string_view kJsonGoType = "models.QuotaFields";
  static void jsonFields(auto& r, auto& f) {
    f("Name", "name", r.Name);
    f("MemoryLimit", "memory_limit", r.MemoryLimit);
    f("InstanceMemoryLimit", "instance_memory_limit", r.InstanceMemoryLimit);
    // The Go type here is int, while the two memory limits above are int64 and need no name of
    // their own.
    f("RoutesLimit", "total_routes", r.RoutesLimit, GoType("int"));
    f("ServicesLimit", "total_services", r.ServicesLimit, GoType("int"));
    f("NonBasicServicesAllowed", "non_basic_services_allowed", r.NonBasicServicesAllowed);
  }
};

struct CfOrganization {
  std::string Guid, Name;
  CfQuota QuotaDefinition;
  static constexpr std::string_view kJsonGoType = "models.OrganizationFields";
  static void jsonFields(auto& r, auto& f) {
    f("Guid", r.Guid);
    f("Name", r.Name);
    f("QuotaDefinition", r.QuotaDefinition);
  }
};

struct CfSpace {
  std::string Guid, Name;
  bool AllowSSH = false;
  static constexpr std::string_view kJsonGoType = "models.SpaceFields";
  static void jsonFields(auto& r, auto& f) {
    f("Guid", r.Guid);
    f("Name", r.Name);
    f("AllowSSH", r.AllowSSH);
  }
};

struct CfPluginRepo {
  std::string Name, Url;
  static constexpr std::string_view kJsonGoType = "models.PluginRepo";
  static void jsonFields(auto& r, auto& f) {
    f("Name", r.Name);
    f("Url", r.Url);
  }
};

// The order in jsonFields is the order in which keys are written, so it must match the files. A
// key without a field here would be skipped in reading and missing from the text written back.
struct CfData {
  int64_t ConfigVersion = 0;
  std::string Target, ApiVersion, AuthorizationEndpoint, LoggregatorEndPoint, DopplerEndPoint,
      UaaEndpoint, RoutingApiEndpoint, AccessToken, SSHOAuthClient, RefreshToken;
  CfOrganization OrganizationFields;
  CfSpace SpaceFields;
  bool SSLDisabled = false;
  uint64_t AsyncTimeout = 0;
  std::string Trace, ColorEnabled, Locale;
  std::vector<CfPluginRepo> PluginRepos;
  std::string MinCliVersion, MinRecommendedCliVersion;
  static constexpr std::string_view kJsonGoType = "core_config.Data";
  static void jsonFields(auto& r, auto& f) {
    f("ConfigVersion", r.ConfigVersion, GoType("int"));
    f("Target", r.Target);
    f("ApiVersion", r.ApiVersion);
    f("AuthorizationEndpoint", r.AuthorizationEndpoint);
    f("LoggregatorEndPoint", r.LoggregatorEndPoint);
    f("DopplerEndPoint", r.DopplerEndPoint);
    f("UaaEndpoint", r.UaaEndpoint);
    f("RoutingApiEndpoint", r.RoutingApiEndpoint);
    f("AccessToken", r.AccessToken);
    f("SSHOAuthClient", r.SSHOAuthClient);
    f("RefreshToken", r.RefreshToken);
    f("OrganizationFields", r.OrganizationFields);
    f("SpaceFields", r.SpaceFields);
    f("SSLDisabled", r.SSLDisabled);
    // Go's uint is held in 64 bits here, and errors still name it uint.
    f("AsyncTimeout", r.AsyncTimeout, GoType("uint"));
    f("Trace", r.Trace);
    f("ColorEnabled", r.ColorEnabled);
    f("Locale", r.Locale);
    // The files are compared byte by byte, so an empty list has to appear as null and not as [].
    f("PluginRepos", r.PluginRepos, NullWhenEmpty);
    f("MinCliVersion", r.MinCliVersion);
    f("MinRecommendedCliVersion", r.MinRecommendedCliVersion);
  }
};

TEST(JsonEncode, CfConfigFilesRoundTripByteForByte) {
  for (const char* name : {"cf_config_example_logged_in.json", "cf_config_example_api_only.json"}) {
    SCOPED_TRACE(name);
    const std::string file = vectorsFile(name);
    CfData data;
    ASSERT_TRUE(Decode(file, data));
    // EncodeIndent ends with the closing brace and adds no line break, so the stored files must
    // end there too.
    EXPECT_EQ(EncodeIndent(data, "", "  "), file);

    // The same file read into a record with only a few of its keys: the others, nested objects
    // included, are skipped without an error.
    CFConfigJson narrow;
    ASSERT_TRUE(Decode(file, narrow));
    EXPECT_EQ(narrow.Locale, data.Locale);
    EXPECT_EQ(narrow.SpaceFields.Name, data.SpaceFields.Name);
  }
}

}  // namespace
}  // namespace base::json
