/*
 * Turns a table file into rows that tests look up by column name. readTsv splits the first line
 * into the header, splits each later line the same way, and unescapes the fields last. Malformed
 * input throws instead of being skipped, so a damaged table fails the test that reads it.
 */
#pragma once
// Reading the recorded Go behaviours in tests/vectors for tests: TSV tables
// with the field escapes \\ \t \n \r \xHH undone.

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace base::testing {

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument(std::string("not a hex digit: ") + c);
}

inline std::string unescapeField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash that ends the field has nothing to escape and is kept as it is.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char e = field[++i];
    switch (e) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x':
        // \x85 gives 8 * 16 + 5 = 133. at() throws when fewer than two characters follow the x.
        out += static_cast<char>(hexValue(field.at(i + 1)) * 16 + hexValue(field.at(i + 2)));
        i += 2;
        break;
      default:
        throw std::invalid_argument("unknown escape in vector field: " + std::string(field));
    }
  }
  return out;
}

// "61 62 ff" -> the three bytes.
inline std::string bytesFromHex(std::string_view hex) {
  std::string out;
  std::istringstream in{std::string(hex)};
  for (std::string pair; in >> pair;)
    out += static_cast<char>(hexValue(pair.at(0)) * 16 + hexValue(pair.at(1)));
  return out;
}

using Row = std::map<std::string, std::string, std::less<>>;

inline std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  // What follows the last tab is a field even when empty, so "a\t" gives two fields and an empty
  // line gives one.
  fields.push_back(line.substr(start));
  return fields;
}

// The rows of a TSV file, keyed by the header's column names, fields unescaped.
inline std::vector<Row> readTsv(std::string_view fileName) {
  const std::string path = std::string(SORVANE_VECTORS_DIR) + "/" + std::string(fileName);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = splitTabs(line);
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    // Splitting comes before unescaping; the other way round, an escaped tab inside a field would
    // become a column border.
    const std::vector<std::string> fields = splitTabs(line);
    // Without equal counts the loop below would read past the end of a short row or drop fields of
    // a long one.
    if (fields.size() != header.size())
      throw std::runtime_error("bad row in " + path + ": " + line);
    Row row;
    for (size_t i = 0; i < header.size(); ++i) row[header[i]] = unescapeField(fields[i]);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace base::testing
