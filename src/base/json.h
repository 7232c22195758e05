#pragma once
// JSON with the behaviour of Go 1.4's encoding/json, so that files and
// bodies read or written by Go programs come out the same: keys match
// fields without regard to case, null leaves a field alone, a value of the
// wrong type skips its member and reports Go's error text, and strings and
// numbers are written in Go's form.
//
// A record declares its fields once; decoder and encoder both use that list:
//
//   struct Space {
//     std::string Guid, Name;
//     static constexpr std::string_view kJsonGoType = "main.Space";
//     static void jsonFields(auto& r, auto& f) {
//       f("Guid", r.Guid);                      // JSON key = Go field name
//       f("Name", "name", r.Name);              // Go field name, JSON key
//     }
//   };
//
// Members may be std::string, bool, integers, double, float, records,
// std::vector and std::array of these, std::optional<T> (a Go pointer or a
// slice that can be nil: null resets it), Value, Object, and types with a
// Codec. Error texts name integers by width (int and int32_t are one type
// here, shown as int32); a trailing FieldOptions names the Go type when it
// differs (a Go `int` is an int64_t with GoType("int")), or writes an empty
// vector as null (NullWhenEmpty).

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace base::json {

// A JSON value of any kind; objects keep their members in the order held.
using Value = nlohmann::ordered_json;
// A JSON object as an ordered map of key to value (Go's map[string]interface{}).
using Object = Value::object_t;

// Deeper nesting is refused as a syntax error.
inline constexpr size_t kMaxDepth = 10000;

struct FieldOptions {
  // Go name of the field's scalar type (of the elements, for a vector), used
  // in error texts when it differs from what the C++ type gives.
  std::string_view goType{};
  // Write an empty vector as null, as Go writes a nil slice.
  bool nullWhenEmpty = false;
};
inline constexpr FieldOptions NullWhenEmpty{.nullWhenEmpty = true};
constexpr FieldOptions GoType(std::string_view name) { return FieldOptions{.goType = name}; }

// Hook for a custom scalar that travels as another supported type:
//
//   template <> struct base::json::Codec<Phase> {
//     static constexpr std::string_view goType = "model.Phase";
//     using Wire = int64_t;
//     static Wire toWire(const Phase& p);
//     static Phase fromWire(Wire w);
//   };
//
// Decoding reads a Wire with all its rules and converts it; encoding
// converts and writes the Wire.
template <class T>
struct Codec {};

template <class T>
concept HasCodec = requires { typename Codec<T>::Wire; };

template <class T>
concept Record = requires {
  { T::kJsonGoType } -> std::convertible_to<std::string_view>;
};

// Base of a visitor handed to a record's jsonFields: it turns both call
// forms into one call of Impl::field(goName, key, member, options).
template <class Impl>
struct FieldVisitor {
  template <size_t N, class M>
  void operator()(const char (&goName)[N], M& member, FieldOptions options = {}) {
    const std::string_view name(goName, N - 1);
    static_cast<Impl&>(*this).field(name, name, member, options);
  }
  template <size_t N, size_t K, class M>
  void operator()(const char (&goName)[N], const char (&key)[K], M& member,
                  FieldOptions options = {}) {
    static_cast<Impl&>(*this).field(std::string_view(goName, N - 1), std::string_view(key, K - 1),
                                    member, options);
  }
};

// Syntax check alone, with Go's error texts ("unexpected end of JSON input",
// "invalid character 'x' looking for beginning of value", ...).
Status CheckValid(std::string_view text);

// A copy whose objects, at every level, hold their members in ascending byte
// order of the keys, the order in which Go writes a map.
Value SortKeys(Value value);

}  // namespace base::json

#include "base/json_detail.h"

namespace base::json {

// Decodes text into out, which may be a record, a scalar, a vector, an
// optional, a Value or an Object. A syntax error leaves out untouched; a type
// mismatch leaves the members decoded so far (and, except after a number
// for a non-numeric field, the ones after it) and returns the first error.
// Top-level null is no error and changes only a Value, vector, Object or
// optional.
template <class T>
Status DecodeChecked(std::string_view text, T& out);

template <class T>
Status Decode(std::string_view text, T& out) {
  if (auto valid = CheckValid(text); !valid) return valid;
  return DecodeChecked(text, out);
}

// Decode without the syntax check, for text that has passed it already
// (a member handed out by ForEachMember, for instance).
template <class T>
Status DecodeChecked(std::string_view text, T& out) {
  detail::Reader in(text);
  try {
    detail::decodeInto(in, out, {});
  } catch (const detail::Abort& abort) {
    return fail(abort.text);
  } catch (const std::exception& e) {
    return fail(std::string("json: ") + e.what());
  }
  return in.result();
}

// Reads a JSON object one member at a time, without building it: after the
// syntax check, calls visit with each member's key and the text of its
// value, in the order written, and stops at the first failure visit
// returns. Text that is not an object decodes as into an Object would:
// null visits nothing, anything else fails with Decode's error.
using MemberVisitor = std::function<Status(std::string key, std::string_view value)>;
Status ForEachMember(std::string_view text, const MemberVisitor& visit);

// Whether checked text that decodes into a record without error decodes
// just as it would after being read into a Value, its whole numbers turned
// back into integers, and written again with sorted keys (numbers pass
// through float64, a repeated key keeps its last value, and of two keys
// that reach one field the one sorted last decides): true when every
// number is an integer of at most 15 digits and no object holds two keys
// that are the same, letter case aside. Keys with escapes or characters
// other than ASCII count as possible repeats.
bool SurvivesValueTrip(std::string_view text);

// A generic value holds its numbers as doubles: whole ones up to 2^53 are
// turned back into integers, at every level, so that a large count such
// as 1000000 is written "1000000", not "1e+06", as Go writes a float64,
// and still reads into an integer field.
void KeepIntegers(Value& value);

// Decodes a value already parsed, as Go does when it writes the value back
// to JSON (map keys sorted, numbers as float64) and reads that text.
template <class T, std::same_as<Value> V>
Status Decode(const V& value, T& out) {
  return Decode(detail::encodeValueForDecoding(value), out);
}

// Compact JSON: record fields in declared order, every field present.
// Non-finite floats, which Go refuses to write, are written as null.
template <class T>
std::string Encode(const T& value) {
  std::string out;
  detail::encodeInto(out, value, {});
  return out;
}

// Like Go's json.MarshalIndent: each element on its own line, starting with
// prefix and one indent per level; empty objects and arrays stay {} and [].
template <class T>
std::string EncodeIndent(const T& value, std::string_view prefix, std::string_view indent) {
  return detail::indentCompact(Encode(value), prefix, indent);
}

// EncodeIndent, or nothing when its text would be longer than `limit`
// bytes, found out without writing much more: indented, a value nested
// thousands deep takes hundreds of megabytes.
template <class T>
std::optional<std::string> EncodeIndentWithin(const T& value, std::string_view prefix, std::string_view indent,
                                              size_t limit) {
  std::string text = detail::indentCompact(Encode(value), prefix, indent, limit);
  if (text.size() > limit) return std::nullopt;
  return text;
}

}  // namespace base::json
