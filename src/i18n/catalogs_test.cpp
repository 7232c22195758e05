// The catalogs the program carries: well formed, and the French one in step
// with the English one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "i18n/assets.h"
#include "i18n/i18n.h"
#include "i18n/message_catalog.h"

namespace i18n {
namespace {

using ::testing::Contains;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// This identifier and the next have English translations that differ from their own text.
const std::string kIndicator =
    "{{.CommandMessage}} in org {{.OrgName}} / space {{.SpaceName}} as {{.UserName}}...";
const std::string kAlgorithm = "Error checking algorithm value: algorithm must be one of ({{.AllowedValues}})\n";
// An identifier the French catalog may hold although the English one does not; the tests below
// exempt it by name.
const std::string kOlderCreating = "Creating deployment from {{.GroupA}} to {{.GroupB}} in space {{.SpaceName}}...";

// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. An empty catalog then stands in, so the fixture can still be built and the test goes on.
Catalog load(const std::string& locale) {
  auto bytes = Asset("i18n/messages/" + locale + ".json");
  EXPECT_TRUE(bytes) << bytes.error().text();
  auto catalog = Catalog::parse(bytes ? *bytes : "[]", locale + ".json");
  EXPECT_TRUE(catalog) << catalog.error().text();
  return catalog ? *catalog : Catalog();
}

// Counts the entries themselves, because a look-up by identifier would not reveal duplicates.
std::map<std::string, int> idCounts(const Catalog& catalog) {
  std::map<std::string, int> counts;
  for (const auto& entry : catalog.entries()) ++counts[entry.id];
  return counts;
}

// Text left once every placeholder is removed must hold no "{{" or "}}":
// a typo such as {{Command}} would otherwise reach users.
bool placeholdersWellFormed(const std::string& text) {
  // With no values given, each well-formed placeholder comes out as kNoValue, which the loop cuts
  // away. "{{.Command}} x" leaves " x", while "{{Command}}" keeps its braces and is caught.
  const auto bare = fillPlaceholders(text, {});
  std::string stripped = bare;
  for (auto pos = stripped.find(kNoValue); pos != std::string::npos; pos = stripped.find(kNoValue)) {
    stripped.erase(pos, kNoValue.size());
  }
  return stripped.find("{{") == std::string::npos && stripped.find("}}") == std::string::npos;
}

// Both catalogs are parsed anew for each test, so every test in the fixture also reports a load
// failure.
class Catalogs : public ::testing::Test {
 protected:
  Catalog english = load("en_US");
  Catalog french = load("fr");
};

TEST_F(Catalogs, EnglishTranslationsAreTheirIdentifiersButTwo) {
  // The second exception drops the newline that ends its identifier, so a caller passing the
  // newline gets text without one.
  const std::map<std::string, std::string> exceptions = {
      {kIndicator, "{{.CommandMessage}} in organization {{.OrgName}} / space {{.SpaceName}} as user {{.UserName}}..."},
      {kAlgorithm, "Error checking algorithm value: algorithm must be one of ({{.AllowedValues}})"},
  };
  for (const auto& entry : english.entries()) {
    const auto exception = exceptions.find(entry.id);
    EXPECT_EQ(entry.translation, exception == exceptions.end() ? entry.id : exception->second) << entry.id;
  }
}

TEST_F(Catalogs, OnlyThreeEnglishIdentifiersAppearTwice) {
  std::set<std::string> twice;
  for (const auto& [id, count] : idCounts(english)) {
    // A third occurrence fails here, as it would otherwise just be left out of the set.
    EXPECT_LE(count, 2) << id;
    if (count == 2) twice.insert(id);
  }
  EXPECT_THAT(twice, UnorderedElementsAre("start group", "time remaining", "successor group"));
  for (const auto& [id, count] : idCounts(french)) EXPECT_EQ(count, 1) << id;
}

TEST_F(Catalogs, FrenchFollowsEnglish) {
  // A translation must use the same placeholder keys as its identifier, or a value would be lost
  // or left unfilled. Newlines at either end must match too, so that the output breaks at the same
  // places in both languages.
  for (const auto& entry : french.entries()) {
    EXPECT_FALSE(entry.translation.empty()) << entry.id;
    EXPECT_EQ(placeholderKeys(entry.translation), placeholderKeys(entry.id)) << entry.id;
    EXPECT_EQ(entry.translation.ends_with('\n'), entry.id.ends_with('\n')) << entry.id;
    EXPECT_EQ(entry.translation.starts_with('\n'), entry.id.starts_with('\n')) << entry.id;
    if (entry.id != kOlderCreating) {
      EXPECT_NE(english.find(entry.id), nullptr) << entry.id;
    }
  }
  // Keeps the exemption above justified: once English gains this identifier, the test fails.
  EXPECT_EQ(english.find(kOlderCreating), nullptr);
}

TEST_F(Catalogs, TwelveEnglishIdentifiersHaveNoFrenchEntry) {
  std::set<std::string> missing;
  for (const auto& entry : english.entries()) {
    if (french.find(entry.id) == nullptr) missing.insert(entry.id);
  }
  // The match is exact in both directions. A new English entry without a French one fails here,
  // and so does a French translation added for one of these, until the list is changed.
  EXPECT_THAT(missing,
              UnorderedElementsAre(
                  "Creating deployment from {{.GroupA}} to {{.GroupB}} in space {{.SpaceName}}, algorithm is "
                  "'{{.Algorithm}}'...",
                  kIndicator, "backends:", "id", "label", "phase", "routes", "server version:",
                  "service endpoint:", "status", "UI endpoint:", kAlgorithm));
}

TEST_F(Catalogs, PlaceholdersAreWellFormed) {
  for (const Catalog* catalog : {&english, &french}) {
    for (const auto& entry : catalog->entries()) {
      EXPECT_TRUE(placeholdersWellFormed(entry.id)) << entry.id;
      EXPECT_TRUE(placeholdersWellFormed(entry.translation)) << entry.translation;
    }
  }
}

TEST_F(Catalogs, TheDeprecationNoticeHasNoEntry) {
  // T returns an identifier that has no entry as it stands, so this notice reads in English under
  // the French locale too.
  const std::string deprecated = "-v/--verbose flag is deprecated; use CORVALA_TRACE environment variable";
  EXPECT_EQ(english.find(deprecated), nullptr);
  EXPECT_EQ(french.find(deprecated), nullptr);
}

TEST_F(Catalogs, EnglishIdentifiersAreExposedInCatalogOrder) {
  auto ids = englishIdentifiers();
  ASSERT_TRUE(ids) << ids.error().text();
  // Equal sizes must be certain before both lists are indexed together. The repeated identifiers
  // count here, so dropping duplicates would fail.
  ASSERT_EQ(ids->size(), english.entries().size());
  for (size_t i = 0; i < ids->size(); ++i) EXPECT_EQ((*ids)[i], english.entries()[i].id);
  EXPECT_THAT(*ids, Contains("Performing {{.Command}} command"));
  EXPECT_THAT(*ids, Not(Contains(kOlderCreating)));
}

}  // namespace
}  // namespace i18n
