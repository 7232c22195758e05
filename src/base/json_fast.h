#pragma once
// The fast reading of records, through simdjson's DOM parser (which picks
// the fastest kernel the processor has at run time), for the long answers
// (the deployment list). It reads only what it can prove
// the Go-compatible decoder of json.h would read the same way, and hands
// anything else over by returning false: the caller then decodes with
// json.h, whose result and error texts stand. It hands over
//   - a document simdjson refuses: invalid UTF-8, broken syntax, a lone
//     surrogate escape, nesting deeper than simdjson's limit;
//   - a key with a character outside ASCII that names no field exactly;
//   - in a document read straight into a record, two keys for one field
//     (a key repeated, or the same letter case aside);
//   - a number for a field that is not a plain integer of at most 15 digits
//     or does not fit the field;
//   - a value of the wrong type for its field, and null inside an array.
// The parser checks the whole document before anything is read. Text is
// parsed in place: simdjson reads up to SIMDJSON_PADDING bytes past the
// end of what it parses, which PaddedText leaves readable.

#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.h"
#include "base/padded_text.h"

namespace base::json::fast {

using Element = simdjson::dom::element;

// Whether a key needs the Go-compatible decoder whatever it names.
bool unusualKey(std::string_view key);

// Which field of T the key names exactly (its place in T::jsonFields).
template <class T>
struct KeyLookup : FieldVisitor<KeyLookup<T>> {
  explicit KeyLookup(std::string_view k) : key(k) {}
  template <class M>
  void field(std::string_view, std::string_view jsonKey, M&, FieldOptions) {
    if (exact < 0 && jsonKey == key) exact = index;
    ++index;
  }
  std::string_view key;
  int index = 0;
  int exact = -1;
};

// Which field of T a key that names none exactly reaches without regard
// to case: the first in declaration order, as Go takes it.
template <class T>
struct FoldLookup : FieldVisitor<FoldLookup<T>> {
  explicit FoldLookup(std::string_view k) : key(k) {}
  template <class M>
  void field(std::string_view, std::string_view jsonKey, M&, FieldOptions) {
    if (first < 0 && detail::keyFolds(jsonKey, key)) first = index;
    ++index;
  }
  std::string_view key;
  int index = 0;
  int first = -1;
};

// The order in which an object's members reach the record's fields, where
// two of them reach one field and the later one decides.
enum class KeyOrder {
  // As written: a document decoded straight into the record.
  Written,
  // By the keys' bytes, a repeated key with its last value alone: a member
  // of the list, which went through a Go map and was written again. The
  // record read is as new (T{}), so that one found to hold two keys for a
  // field can be read again from the start in that order.
  Sorted,
  // The same over a record that may hold values already: the later of two
  // keys for a field is read into what the earlier one left.
  SortedOver,
};

template <KeyOrder order, class T>
bool read(Element value, T& out);

// A value that holds no record reads alike in every order, so one reading
// of each type serves all.
template <KeyOrder order, class M>
constexpr KeyOrder kOrderFor = Record<M> || detail::VectorTraits<M>::value ? order : KeyOrder::Written;

template <KeyOrder order, class T>
struct FieldReader : FieldVisitor<FieldReader<order, T>> {
  FieldReader(Element v, int t) : value(v), target(t) {}
  template <class M>
  void field(std::string_view, std::string_view, M& member, FieldOptions) {
    if (index++ == target) ok = read<kOrderFor<order, M>>(value, member);
  }
  Element value;
  int target;
  int index = 0;
  bool ok = false;
};

inline constexpr int kNoField = -1;
inline constexpr int kHandOver = -2;

// The field of T that `key`, which names none exactly, reaches without
// regard to case; kNoField, or kHandOver when json.h must decide.
template <class T>
int foldedFieldOf(std::string_view key, T& record) {
  // A key that names a field exactly is plain ASCII, as the fields' keys are.
  if (unusualKey(key)) return kHandOver;
  FoldLookup<T> folding(key);
  T::jsonFields(record, folding);
  return folding.first;
}

// The field of T that `key` reaches, kNoField, or kHandOver.
template <class T>
int fieldOf(std::string_view key, T& record) {
  KeyLookup<T> lookup(key);
  T::jsonFields(record, lookup);
  if (lookup.index > 64) return kHandOver;  // as readAsWritten does
  return lookup.exact >= 0 ? lookup.exact : foldedFieldOf(key, record);
}

template <KeyOrder order, class T>
bool readField(Element value, int field, T& out) {
  FieldReader<order, T> reader(value, field);
  T::jsonFields(out, reader);
  return reader.ok;
}

// A member that reaches a field.
struct Hit {
  int field;
  std::string_view key;
  Element value;
};

// Sorts the hits by key; of a key that repeats, only the last value stays.
void sortHits(std::vector<Hit>& hits);

// The members that reach a field, in the order of their sorted keys.
template <class T>
bool readSorted(simdjson::dom::object object, T& out) {
  std::vector<Hit> hits;
  for (auto [key, value] : object) {
    const int field = fieldOf(key, out);
    if (field == kHandOver) return false;
    if (field != kNoField) hits.push_back(Hit{field, key, value});
  }
  sortHits(hits);
  for (const Hit& hit : hits) {
    if (!readField<KeyOrder::SortedOver>(hit.value, hit.field, out)) return false;
  }
  return true;
}

enum class Pass { Read, HandOver, FieldTwice };

// The members in the order written, as long as each field is reached once.
template <KeyOrder order, class T>
Pass readAsWritten(simdjson::dom::object object, T& out) {
  uint64_t seen = 0;
  for (auto [key, value] : object) {
    KeyLookup<T> lookup(key);
    T::jsonFields(out, lookup);
    if (lookup.index > 64) return Pass::HandOver;  // `seen` has 64 bits
    int field = lookup.exact;
    if (field < 0) {
      field = foldedFieldOf(key, out);
      if (field == kHandOver) return Pass::HandOver;
      if (field == kNoField) continue;
    }
    const uint64_t bit = uint64_t{1} << field;
    if ((seen & bit) != 0) return Pass::FieldTwice;
    seen |= bit;
    if (!readField<order>(value, field, out)) return Pass::HandOver;
  }
  return Pass::Read;
}

// Where each field is reached once, the order does not matter: the members
// are read as written, and only a record that turns out to hold two keys
// for one field is read again in sorted order.
template <KeyOrder order, class T>
bool readRecord(simdjson::dom::object object, T& out) {
  if constexpr (order == KeyOrder::SortedOver) {
    return readSorted(object, out);
  } else {
    const Pass pass = readAsWritten<order>(object, out);
    if (pass != Pass::FieldTwice) return pass == Pass::Read;
    if constexpr (order == KeyOrder::Written) {
      return false;
    } else {
      out = T{};
      return readSorted(object, out);
    }
  }
}

// A number written as an integer of at most 15 digits, which a trip
// through a float64 keeps, and which fits T.
template <class T>
bool readInteger(Element value, T& out) {
  int64_t number = 0;
  if (!value.is_int64() || value.get_int64().get(number)) return false;
  constexpr int64_t kPlainLimit = 1'000'000'000'000'000;  // 10^15
  if (number <= -kPlainLimit || number >= kPlainLimit) return false;
  if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(number);
  return true;
}

template <KeyOrder order, class T>
bool read(Element value, T& out) {
  using simdjson::dom::element_type;
  const element_type type = value.type();
  if (type == element_type::NULL_VALUE) {
    // null leaves a field alone, but empties a vector.
    if constexpr (detail::VectorTraits<T>::value) out = T{};
    return true;
  }
  if constexpr (std::is_same_v<T, std::string>) {
    std::string_view text;
    if (type != element_type::STRING || value.get_string().get(text)) return false;
    out.assign(text);
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    return type == element_type::BOOL && !value.get_bool().get(out);
  } else if constexpr (detail::kIsInteger<T> && std::is_signed_v<T>) {
    return readInteger(value, out);
  } else if constexpr (HasCodec<T>) {
    if constexpr (detail::kIsInteger<typename Codec<T>::Wire> && std::is_signed_v<typename Codec<T>::Wire>) {
      typename Codec<T>::Wire wire{};
      if (!readInteger(value, wire)) return false;
      out = Codec<T>::fromWire(wire);
      return true;
    } else {
      return false;
    }
  } else if constexpr (detail::VectorTraits<T>::value) {
    simdjson::dom::array array;
    if (type != element_type::ARRAY || value.get_array().get(array)) return false;
    // Elements are read into the ones already there, as Go reuses a slice.
    out.reserve(array.size());
    size_t count = 0;
    for (Element item : array) {
      if (item.type() == element_type::NULL_VALUE) return false;
      if (count >= out.size()) out.resize(count + 1);
      if (!read<kOrderFor<order, typename T::value_type>>(item, out[count++])) return false;
    }
    out.resize(count);
    return true;
  } else if constexpr (Record<T>) {
    simdjson::dom::object object;
    if (type != element_type::OBJECT || value.get_object().get(object)) return false;
    return readRecord<order>(object, out);
  } else {
    return false;  // a type the fast reading leaves to json.h
  }
}

// The longest member value the fast reading of a list takes: simdjson holds
// a copy of a value's strings beside the text, so a member near the size
// of the whole answer would cost its size twice more. Longer ones are left
// to json.h, which reads a member straight into its record.
inline constexpr size_t kLongestMember = size_t{16} << 20;

// The parsed document; nothing when simdjson refuses it.
class Document {
 public:
  bool parse(const PaddedText& text);
  Element root() const { return root_; }

 private:
  simdjson::dom::parser parser_;
  Element root_;
};

// The scan for the end of the object or array whose opening bracket is at
// `start`, which may go on as more of the text arrives.
class ValueScan {
 public:
  // Where the scan stands between calls.
  struct State {
    bool inString = false;
    bool escaped = false;  // the next byte is escaped
    size_t depth = 0;
  };
  static constexpr size_t kNotYet = std::string_view::npos - 1;

  explicit ValueScan(size_t start) : at_(start) {}
  // Goes on to the end of `text`, which holds what the last call saw and
  // more: where the value ends (past its closing bracket), skipping the
  // brackets inside strings; kNotYet when the text ends first; npos when a
  // bracket closes what was never opened.
  size_t scan(std::string_view text);
  // The text lost its first `count` bytes, all before the scan's place.
  void dropped(size_t count) { at_ -= count; }

 private:
  size_t at_;
  State state_;
};

// Where the object or array whose opening bracket is at `start` ends (past
// its closing bracket), skipping the brackets inside strings; npos when the
// text ends first or a bracket closes what was never opened.
size_t valueEnd(std::string_view text, size_t start);

// The members of a long top-level object, one at a time: the object's
// frame (braces, keys, colons, commas) is scanned here, and each member's
// value parsed on its own, so that no parse of the whole text is ever held.
// Every key and value goes through simdjson's checks; together with the
// frame's, the whole text is checked once the end is reached.
class Members {
 public:
  // The text must outlive the reading.
  explicit Members(const PaddedText& text);
  explicit Members(PaddedText&&) = delete;
  // The next member, its key unescaped, its value an object (any other
  // value is a fault here); both stay valid until the next call. False at
  // the end of the object, or at the first fault.
  bool next(std::string_view& key, Element& value);
  // Whether the text was a well-formed object, read to its end.
  bool complete() const { return complete_; }

 private:
  void skipSpace();
  bool take(char c);

  std::string_view text_;
  size_t pos_ = 0;
  bool first_ = true;
  bool failed_ = false;
  bool complete_ = false;
  simdjson::dom::parser keyParser_;
  simdjson::dom::parser valueParser_;
};

// The members of a long top-level object read while its text arrives:
// each member as soon as its last byte has come, the same members that
// Members reads from the whole text. Only the bytes of the member being
// received are kept.
class MemberStream {
 public:
  enum class State {
    Reading,   // so far, so good
    Complete,  // a well-formed object, and nothing after it
    HandOver,  // the Go-compatible decoder must decide on the whole text
  };

  // The next bytes of the text.
  void append(std::string_view piece);
  // The next member now whole, as Members::next gives it, valid until the
  // next call. False when no further member is whole yet, and at the end
  // or a fault (see state()).
  bool next(std::string_view& key, Element& value);
  // The text ended (after every member was taken).
  State finish();
  // Some fault outside the text: the Go-compatible decoder decides.
  void handOver() { state_ = State::HandOver; }
  State state() const { return state_; }

 private:
  enum class Expect { Open, FirstMember, Member, Key, Colon, ValueOpen, Value, CommaOrClose, Closed };

  // Skips white space; false when the text kept ends first.
  bool skipSpace();
  bool fail();
  bool readMember(size_t valueEnd, std::string_view& key, Element& value);
  // Lets go of the bytes already read, when that is worth the copy.
  void dropRead();

  PaddedText text_;  // the bytes from the first one still needed
  size_t pos_ = 0;
  Expect expect_ = Expect::Open;
  State state_ = State::Reading;
  size_t keyStart_ = 0;
  size_t keyScan_ = 0;  // where the search for the key's closing quote goes on
  size_t keyEnd_ = 0;
  size_t valueStart_ = 0;
  ValueScan value_{0};
  simdjson::dom::parser keyParser_;
  simdjson::dom::parser valueParser_;
};

// Reads the members of the document's top-level object, each an object,
// into records as they come back from a Go map (KeyOrder::Sorted),
// calling visit(key, record) for each in order. False when
// the Go-compatible decoder must decide, perhaps after visiting some
// members: the caller then starts over with it.
template <class T, class Visit>
bool readMembers(const PaddedText& text, Visit&& visit) {
  Members members(text);
  std::string_view key;
  Element value;
  while (members.next(key, value)) {
    T record{};
    if (!read<KeyOrder::Sorted>(value, record)) return false;
    visit(key, std::move(record));
  }
  return members.complete();
}

// The same while the text arrives: appends its next bytes to the stream
// and visits each member now whole. A member the fast reading cannot take
// hands the stream over.
template <class T, class Visit>
void readArrivedMembers(MemberStream& stream, std::string_view piece, Visit&& visit) {
  stream.append(piece);
  std::string_view key;
  Element value;
  while (stream.next(key, value)) {
    T record{};
    if (!read<KeyOrder::Sorted>(value, record)) return stream.handOver();
    visit(key, std::move(record));
  }
}

// One record from the whole document, read over what `out` holds; false
// when json.h must decode it, `out` unchanged then.
template <class T>
bool readDocument(const PaddedText& text, T& out) {
  Document document;
  simdjson::dom::object object;
  if (!document.parse(text) || document.root().get_object().get(object)) return false;
  T record = out;
  if (!readRecord<KeyOrder::Written>(object, record)) return false;
  out = std::move(record);
  return true;
}

}  // namespace base::json::fast
