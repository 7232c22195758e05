#pragma once
// Inner workings of base/json.h: the reader that walks text already checked
// for syntax, and the templates that decode into and encode from C++ types.
// Include base/json.h instead of this file.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace base::json::detail {

// Stops decoding at once, as Go's decoder does for a number given to a
// non-numeric field; the text becomes the decoding's error.
struct Abort {
  std::string text;
};

// Walks JSON text whose syntax has been checked, so it never meets a
// malformed token.
class Reader {
 public:
  enum class Token { Object, Array, String, Number, True, False, Null };

  explicit Reader(std::string_view text) : text_(text) {}

  Token peek();
  void skipValue();
  // Where the next unread byte is.
  size_t position() const { return pos_; }
  std::string readString();
  std::string_view readNumber();
  bool readBool();
  void readNull();
  void beginObject();
  // Reads the next member's key and the colon; false at the closing brace.
  bool nextMember(std::string& key);
  void beginArray();
  bool nextElement();

  // A field of type Value: a number out of float64 range leaves it as it was.
  void readInto(Value& out);
  // A value of any kind; numbers become float64, one out of range null.
  Value readValue();
  void readObjectInto(Object& out);

  // Keeps the first of the errors that let decoding go on.
  void saveError(std::string_view kind, std::string_view goType);
  [[noreturn]] void abort(std::string_view kind, std::string_view goType);
  Status result() const;

 private:
  void skipSpace();
  void skipString();
  Value readScalar();

  std::string_view text_;
  size_t pos_ = 0;
  std::optional<std::string> saved_;
};

// Number texts read as Go's strconv reads them; nullopt when Go fails.
std::optional<int64_t> parseInt(std::string_view text);
std::optional<uint64_t> parseUint(std::string_view text);
std::optional<double> parseFloat(std::string_view text, int bits);

// Length of the well-formed UTF-8 sequence at the start of s (no overlong
// forms, surrogates or code points above U+10FFFF), or 0.
size_t utf8SequenceLength(std::string_view s);

// Past the end of the string whose opening quote is at pos, in checked text.
size_t stringEnd(std::string_view text, size_t pos);

// Go's case-insensitive key match for a field name.
bool keyFolds(std::string_view name, std::string_view key);

void writeString(std::string& out, std::string_view text);
void writeFloat(std::string& out, double value, int bits);
void writeValue(std::string& out, const Value& value);
void writeObject(std::string& out, const Object& object);
std::string encodeValueForDecoding(const Value& value);
// Stops soon after the text passes `limit` bytes.
std::string indentCompact(std::string_view compact, std::string_view prefix, std::string_view indent,
                          size_t limit = std::string::npos);

template <class T>
struct VectorTraits : std::false_type {};
template <class E, class A>
struct VectorTraits<std::vector<E, A>> : std::true_type {
  using Elem = E;
};

template <class T>
struct ArrayTraits : std::false_type {};
template <class E, size_t N>
struct ArrayTraits<std::array<E, N>> : std::true_type {
  using Elem = E;
  static constexpr size_t size = N;
};

template <class T>
struct OptionalTraits : std::false_type {};
template <class E>
struct OptionalTraits<std::optional<E>> : std::true_type {
  using Elem = E;
};

template <class T>
constexpr bool kIsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <class T>
constexpr bool kIsScalar = std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                           kIsInteger<T> || std::is_floating_point_v<T>;

template <class>
constexpr bool kUnsupported = false;

// Go's name of a type that holds no other supported type.
template <class T>
constexpr std::string_view leafName() {
  if constexpr (HasCodec<T>) {
    return Codec<T>::goType;
  } else if constexpr (Record<T>) {
    return T::kJsonGoType;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (kIsInteger<T> && std::is_signed_v<T>) {
    constexpr std::string_view names[] = {"int8", "int16", "", "int32", "", "", "", "int64"};
    return names[sizeof(T) - 1];
  } else if constexpr (kIsInteger<T>) {
    constexpr std::string_view names[] = {"uint8", "uint16", "", "uint32", "", "", "", "uint64"};
    return names[sizeof(T) - 1];
  } else if constexpr (std::is_same_v<T, float>) {
    return "float32";
  } else if constexpr (std::is_same_v<T, double>) {
    return "float64";
  } else if constexpr (std::is_same_v<T, Value>) {
    return "interface {}";
  } else if constexpr (std::is_same_v<T, Object>) {
    return "map[string]interface {}";
  } else {
    static_assert(kUnsupported<T>, "type not supported by base::json");
    return {};
  }
}

// Go's name of a type, as its error texts show it ("[]string", "main.X").
template <class T>
std::string goTypeName(std::string_view leaf) {
  if constexpr (VectorTraits<T>::value) {
    return "[]" + goTypeName<typename VectorTraits<T>::Elem>(leaf);
  } else if constexpr (ArrayTraits<T>::value) {
    return "[" + std::to_string(ArrayTraits<T>::size) + "]" +
           goTypeName<typename ArrayTraits<T>::Elem>(leaf);
  } else if constexpr (OptionalTraits<T>::value) {
    return goTypeName<typename OptionalTraits<T>::Elem>(leaf);
  } else {
    return std::string(leaf.empty() ? leafName<T>() : leaf);
  }
}

template <class T>
void decodeInto(Reader& in, T& out, std::string_view leaf);

template <class T>
bool decodeNumber(Reader& in, T& out, std::string_view goType) {
  const std::string_view text = in.readNumber();
  if constexpr (std::is_floating_point_v<T>) {
    if (auto value = parseFloat(text, sizeof(T) == 4 ? 32 : 64)) {
      out = static_cast<T>(*value);
      return true;
    }
  } else if constexpr (std::is_signed_v<T>) {
    auto value = parseInt(text);
    if (value && *value >= std::numeric_limits<T>::min() && *value <= std::numeric_limits<T>::max()) {
      out = static_cast<T>(*value);
      return true;
    }
  } else {
    auto value = parseUint(text);
    if (value && *value <= std::numeric_limits<T>::max()) {
      out = static_cast<T>(*value);
      return true;
    }
  }
  in.saveError("number " + std::string(text), goType);
  return false;
}

// A string, number or bool for a scalar; false when nothing was stored.
template <class T>
bool decodeScalar(Reader& in, Reader::Token token, T& out, std::string_view goType) {
  using Token = Reader::Token;
  switch (token) {
    case Token::String:
      if constexpr (std::is_same_v<T, std::string>) {
        out = in.readString();
        return true;
      }
      in.skipValue();
      in.saveError("string", goType);
      return false;
    case Token::True:
    case Token::False:
      if constexpr (std::is_same_v<T, bool>) {
        out = in.readBool();
        return true;
      }
      in.skipValue();
      in.saveError("bool", goType);
      return false;
    case Token::Number:
      if constexpr (kIsInteger<T> || std::is_floating_point_v<T>) {
        return decodeNumber(in, out, goType);
      } else {
        in.abort("number", goType);
      }
      return false;
    case Token::Object:
    case Token::Array:
      in.skipValue();
      in.saveError(token == Token::Object ? "object" : "array", goType);
      return false;
    case Token::Null:
      in.readNull();
      return false;
  }
  return false;
}

// Finds the field a key goes to: the exact match, else the first field in
// declared order whose name folds to the key.
struct FieldMatch : FieldVisitor<FieldMatch> {
  explicit FieldMatch(std::string_view k) : key(k) {}
  template <class M>
  void field(std::string_view, std::string_view jsonKey, M&, FieldOptions) {
    if (exact < 0) {
      if (jsonKey == key) {
        exact = index;
      } else if (folded < 0 && keyFolds(jsonKey, key)) {
        folded = index;
      }
    }
    ++index;
  }
  int chosen() const { return exact >= 0 ? exact : folded; }

  std::string_view key;
  int index = 0;
  int exact = -1;
  int folded = -1;
};

struct FieldDecoder : FieldVisitor<FieldDecoder> {
  FieldDecoder(Reader& r, int t) : in(r), target(t) {}
  template <class M>
  void field(std::string_view, std::string_view, M& member, FieldOptions options) {
    if (index++ == target) decodeInto(in, member, options.goType);
  }

  Reader& in;
  int target;
  int index = 0;
};

template <class T>
void decodeRecord(Reader& in, T& record) {
  in.beginObject();
  std::string key;
  while (in.nextMember(key)) {
    FieldMatch match(key);
    T::jsonFields(record, match);
    if (match.chosen() < 0) {
      in.skipValue();
      continue;
    }
    FieldDecoder decoder(in, match.chosen());
    T::jsonFields(record, decoder);
  }
}

// Elements are decoded into the ones already there, as Go reuses a slice.
template <class E, class A>
void decodeVector(Reader& in, std::vector<E, A>& out, std::string_view leaf) {
  in.beginArray();
  size_t count = 0;
  while (in.nextElement()) {
    if (count >= out.size()) out.resize(count + 1);
    decodeInto(in, out[count], leaf);
    ++count;
  }
  out.resize(count);
}

// Extra elements are skipped and missing ones zeroed, as for a Go array.
template <class E, size_t N>
void decodeArray(Reader& in, std::array<E, N>& out, std::string_view leaf) {
  in.beginArray();
  size_t count = 0;
  while (in.nextElement()) {
    if (count < N) {
      decodeInto(in, out[count], leaf);
    } else {
      in.skipValue();
    }
    ++count;
  }
  for (; count < N; ++count) out[count] = E{};
}

template <class T>
void decodeInto(Reader& in, T& out, std::string_view leaf) {
  using Token = Reader::Token;
  const Token token = in.peek();
  if constexpr (OptionalTraits<T>::value) {
    if (token == Token::Null) {
      in.readNull();
      out.reset();
      return;
    }
    if (!out) out.emplace();
    decodeInto(in, *out, leaf);
  } else if constexpr (std::is_same_v<T, Value>) {
    in.readInto(out);
  } else if constexpr (HasCodec<T>) {
    auto wire = Codec<T>::toWire(out);
    if (decodeScalar(in, token, wire, leaf.empty() ? Codec<T>::goType : leaf)) {
      out = Codec<T>::fromWire(std::move(wire));
    }
  } else if constexpr (kIsScalar<T>) {
    decodeScalar(in, token, out, leaf.empty() ? leafName<T>() : leaf);
  } else if (token == Token::Null) {
    in.readNull();
    if constexpr (VectorTraits<T>::value || std::is_same_v<T, Object>) out.clear();
  } else if (token == Token::Number) {
    in.abort("number", goTypeName<T>(leaf));
  } else if (token == Token::Object) {
    if constexpr (Record<T>) {
      decodeRecord(in, out);
    } else if constexpr (std::is_same_v<T, Object>) {
      in.readObjectInto(out);
    } else {
      in.skipValue();
      in.saveError("object", goTypeName<T>(leaf));
    }
  } else if (token == Token::Array) {
    if constexpr (VectorTraits<T>::value) {
      decodeVector(in, out, leaf);
    } else if constexpr (ArrayTraits<T>::value) {
      decodeArray(in, out, leaf);
    } else {
      in.skipValue();
      in.saveError("array", goTypeName<T>(leaf));
    }
  } else {
    in.skipValue();
    in.saveError(token == Token::String ? "string" : "bool", goTypeName<T>(leaf));
  }
}

template <class T>
void encodeInto(std::string& out, const T& value, const FieldOptions& options);

struct FieldEncoder : FieldVisitor<FieldEncoder> {
  explicit FieldEncoder(std::string& o) : out(o) {}
  template <class M>
  void field(std::string_view, std::string_view key, const M& member, FieldOptions options) {
    if (!first) out += ',';
    first = false;
    writeString(out, key);
    out += ':';
    encodeInto(out, member, options);
  }

  std::string& out;
  bool first = true;
};

template <class Range>
void encodeElements(std::string& out, const Range& range, const FieldOptions& options) {
  out += '[';
  bool first = true;
  for (const auto& element : range) {
    if (!first) out += ',';
    first = false;
    encodeInto(out, element, options);
  }
  out += ']';
}

template <class T>
void encodeInto(std::string& out, const T& value, const FieldOptions& options) {
  if constexpr (OptionalTraits<T>::value) {
    if (value) {
      encodeInto(out, *value, options);
    } else {
      out += "null";
    }
  } else if constexpr (HasCodec<T>) {
    encodeInto(out, Codec<T>::toWire(value), options);
  } else if constexpr (Record<T>) {
    out += '{';
    FieldEncoder encoder(out);
    T::jsonFields(value, encoder);
    out += '}';
  } else if constexpr (VectorTraits<T>::value) {
    if (value.empty() && options.nullWhenEmpty) {
      out += "null";
    } else {
      encodeElements(out, value, options);
    }
  } else if constexpr (ArrayTraits<T>::value) {
    encodeElements(out, value, options);
  } else if constexpr (std::is_same_v<T, Value>) {
    writeValue(out, value);
  } else if constexpr (std::is_same_v<T, Object>) {
    writeObject(out, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    writeString(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (kIsInteger<T>) {
    out += std::to_string(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    writeFloat(out, static_cast<double>(value), sizeof(T) == 4 ? 32 : 64);
  } else {
    static_assert(kUnsupported<T>, "type not supported by base::json");
  }
}

}  // namespace base::json::detail
