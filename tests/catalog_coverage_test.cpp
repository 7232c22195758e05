// Every message identifier the code hands to T has an English catalog
// entry, so no user ever sees an untranslated text by accident.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "i18n/i18n.h"

namespace {

// Identifiers that deliberately have no entry.
const std::set<std::string> kWithoutEntry = {
    "-v/--verbose flag is deprecated; use CORVALA_TRACE environment variable",
};

// Turns the source spelling of a literal into its run-time text, so that it can be compared with
// the catalog. After a backslash, n and t become newline and tab, and another character stands for
// itself; a lone backslash at the end is kept.
std::string unescape(const std::string& literal) {
  std::string out;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\' || i + 1 == literal.size()) {
      out += literal[i];
      continue;
    }
    char c = literal[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

// Returns file name and identifier for each T( followed directly by a string literal; a call given
// a variable does not match and so is not checked.
std::vector<std::pair<std::string, std::string>> identifiersInSources() {
  // An identifier may be written as adjacent literals joined by the compiler.
  const std::regex call(R"re(\bT\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re");
  // Applied to the run of literals found by `call`, to take each piece without its quotes.
  const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SORVANE_SOURCE_DIR "/src")) {
    const auto& path = entry.path();
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    if (path.filename().string().find("_test.") != std::string::npos) continue;
    if (path.string().find("/i18n/") != std::string::npos) continue;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
      const std::string pieces = (*it)[1].str();
      std::string id;
      for (std::sregex_iterator p(pieces.begin(), pieces.end(), literal), none; p != none; ++p) {
        // Pieces are joined without a separator: "ab" "cd" gives abcd.
        id += unescape((*p)[1].str());
      }
      found.emplace_back(path.filename().string(), id);
    }
  }
  return found;
}

TEST(CatalogCoverage, EveryIdentifierPassedToTHasAnEnglishEntry) {
  auto ids = i18n::englishIdentifiers();
  ASSERT_TRUE(ids) << ids.error().text();
  const std::set<std::string> english(ids->begin(), ids->end());
  auto used = identifiersInSources();
  // A scan that found nothing would let the loop below pass without checking anything.
  EXPECT_FALSE(used.empty());
  for (const auto& [file, id] : used) {
    if (kWithoutEntry.contains(id)) continue;
    EXPECT_TRUE(english.contains(id)) << file << ": " << id;
  }
}

}  // namespace
