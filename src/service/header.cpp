/*
 * Keeps header fields in insertion order, each under a canonical name with a list of values.
 * Methods that take a caller's name canonicalise it first and then search for an exact match,
 * which makes lookups ignore letter case for valid token names.
 */
#include "service/header.h"

#include <algorithm>

namespace service {
namespace {

// The bytes of an HTTP token (RFC 7230), which is what a header name is.
bool isTokenByte(unsigned char c) {
  // Rules out control bytes, space, DEL and non-ASCII bytes; the unsigned parameter is what makes
  // the 0x80 test work where char is signed.
  if (c >= 0x80 || c <= 0x20 || c == 0x7f) return false;
  return std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) == std::string_view::npos;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  // A name with a non-token byte, such as a space, is kept as it is, so it matches only its exact
  // spelling.
  if (!std::all_of(name.begin(), name.end(), [](char c) { return isTokenByte(static_cast<unsigned char>(c)); })) {
    return std::string(name);
  }
  std::string out(name);
  bool startOfWord = true;
  for (char& c : out) {
    // Capitals go at the start and after each hyphen: "content-TYPE" becomes "Content-Type".
    c = startOfWord ? upper(c) : lower(c);
    startOfWord = c == '-';
  }
  return out;
}

namespace {

// Deducing Fields as const or not lets both find overloads share one search. The result points
// into the container itself, so it must not be kept across a change to the fields.
template <class Fields>
auto* findIn(Fields& fields, std::string_view canonicalName) {
  auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == canonicalName; });
  return it == fields.end() ? nullptr : &*it;
}

}  // namespace

Header::Field* Header::find(std::string_view canonicalName) { return findIn(fields_, canonicalName); }

const Header::Field* Header::find(std::string_view canonicalName) const { return findIn(fields_, canonicalName); }

void Header::Add(std::string_view name, std::string_view value) {
  const std::string key = CanonicalHeaderKey(name);
  if (Field* field = find(key)) {
    field->values.emplace_back(value);
  } else {
    fields_.push_back(Field{key, {std::string(value)}});
  }
}

void Header::Set(std::string_view name, std::string_view value) {
  const std::string key = CanonicalHeaderKey(name);
  if (Field* field = find(key)) {
    // Drops all earlier values, but the field keeps its place in the order.
    field->values = {std::string(value)};
  } else {
    fields_.push_back(Field{key, {std::string(value)}});
  }
}

void Header::Del(std::string_view name) {
  const std::string key = CanonicalHeaderKey(name);
  std::erase_if(fields_, [&](const Field& f) { return f.name == key; });
}

bool Header::Has(std::string_view name) const { return find(CanonicalHeaderKey(name)) != nullptr; }

// Gives the first value only. An absent field and an empty value look alike here; Has tells them
// apart.
std::string Header::Get(std::string_view name) const {
  const Field* field = find(CanonicalHeaderKey(name));
  return field && !field->values.empty() ? field->values.front() : std::string();
}

std::vector<std::string> Header::Values(std::string_view name) const {
  const Field* field = find(CanonicalHeaderKey(name));
  return field ? field->values : std::vector<std::string>{};
}

}  // namespace service
