#pragma once
// HTTP header fields under their canonical names, each with its values in
// the order they were added.

#include <string>
#include <string_view>
#include <vector>

namespace service {

// "content-type" -> "Content-Type": the first letter and every letter after
// a "-" upper case, the others lower case. A name holding a space or any
// byte that cannot appear in a header name is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

class Header {
 public:
  struct Field {
    std::string name;
    std::vector<std::string> values;
    bool operator==(const Field&) const = default;
  };

  // Appends a value; a new name goes after the names already there.
  void Add(std::string_view name, std::string_view value);
  // Replaces all values of the name by `value`, keeping its place.
  void Set(std::string_view name, std::string_view value);
  void Del(std::string_view name);

  bool Has(std::string_view name) const;
  // The first value, or "" when the name is absent.
  std::string Get(std::string_view name) const;
  // All values; empty when the name is absent.
  std::vector<std::string> Values(std::string_view name) const;

  // The fields in the order their names first came.
  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  void clear() { fields_.clear(); }

  bool operator==(const Header&) const = default;

 private:
  Field* find(std::string_view canonicalName);
  const Field* find(std::string_view canonicalName) const;

  std::vector<Field> fields_;
};

}  // namespace service
