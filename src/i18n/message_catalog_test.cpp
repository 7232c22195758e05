/*
 * Exercises catalogs from parsing through to the per-language functions of a bundle. JSON texts
 * are given inline, so no test needs a file; the file names passed along serve as error prefixes
 * and, for the bundle, as the source of the language. The bundle tests also pin down what a
 * successful and a failed reload do to callers.
 */
#include "i18n/message_catalog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace i18n {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;

// The list and the map treat duplicates differently: "x" appears twice among the entries, while
// looking it up gives only "second".
TEST(CatalogParse, LaterDuplicatesWinAndExtraKeysAreIgnored) {
  auto catalog = Catalog::parse(R"([
    {"id": "hello {{.Name}}", "translation": "bonjour {{.Name}}", "modified": false},
    {"id": "x", "translation": "first"},
    {"id": "x", "translation": "second", "id_error": 1, "translation_error": "y"}
  ])",
                                "fr.json");
  ASSERT_TRUE(catalog) << catalog.error().text();
  EXPECT_THAT(catalog->entries(), ElementsAre(Field(&CatalogEntry::id, "hello {{.Name}}"),
                                              Field(&CatalogEntry::id, "x"), Field(&CatalogEntry::id, "x")));
  // Stops the test on a null pointer, which the next line would dereference.
  ASSERT_NE(catalog->find("x"), nullptr);
  EXPECT_EQ(*catalog->find("x"), "second");
  EXPECT_EQ(catalog->find("missing"), nullptr);
  // An empty array is a valid catalog with no entries.
  EXPECT_TRUE(Catalog::parse("[]", "empty.json"));
}

// Covers the checks in the order parse makes them: JSON syntax, array at the root, object entries,
// then the two texts. Entry numbers count from zero, so a fault in the second entry is reported as
// entry 1.
TEST(CatalogParse, RejectsMalformedCatalogs) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {"", "f.json: not valid JSON"},
      {"[{\"id\": \"a\", \"translation\": \"b\"}", "f.json: not valid JSON"},
      {"{\"id\": \"a\", \"translation\": \"b\"}", "f.json: not a JSON array"},
      {"[\"a\"]", "f.json: entry 0 is not an object"},
      {R"([{"id": "a", "translation": "b"}, {"translation": "b"}])", "f.json: entry 1 has no text \"id\""},
      {R"([{"id": 3, "translation": "b"}])", "f.json: entry 0 has no text \"id\""},
      {R"([{"id": "a"}])", "f.json: entry 0 has no text \"translation\""},
      {R"([{"id": "a", "translation": {"one": "b", "other": "c"}}])",
       "f.json: entry 0 has no text \"translation\""},
  };
  for (const auto& c : cases) {
    auto catalog = Catalog::parse(c.json, "f.json");
    // Has to be fatal, because the next line reads the error, which exists only when parsing
    // failed.
    ASSERT_FALSE(catalog) << c.json;
    EXPECT_EQ(catalog.error().text(), c.error);
  }
}

TEST(Translate, FillsTheEntryOrElseTheIdentifier) {
  auto catalog = Catalog::parse(R"([{"id": "Deleting {{.Id}}...", "translation": "Suppression de {{.Id}}..."}])",
                                "fr.json");
  ASSERT_TRUE(catalog);
  EXPECT_EQ(translate(*catalog, "Deleting {{.Id}}...", {{"Id", "d1"}}), "Suppression de d1...");
  // No entry has this identifier, so the identifier itself serves as the text and both values are
  // still filled in.
  EXPECT_EQ(translate(*catalog, "Creating {{.GroupA}} to {{.GroupB}}", {{"GroupA", "a"}, {"GroupB", "b"}}),
            "Creating a to b");
  // The percent sign comes through as written, showing that the text is not used as a printf
  // format.
  EXPECT_EQ(translate(*catalog, "no entry, 100%", {}), "no entry, 100%");
}

// Both separators end the directory part, and everything from the first dot of the base name is
// dropped, so "zh_Hans.all.json" loses ".all" too. An empty input gives an empty language.
TEST(LanguageOf, NamesLanguagesFromFileNamesAndLocales) {
  struct Case {
    const char* input;
    const char* language;
  };
  const Case cases[] = {
      {"en_US.json", "en_us"}, {"i18n/messages/fr.json", "fr"}, {"dir\\zh_Hans.all.json", "zh_hans"},
      {"en-US", "en_us"},      {"fr", "fr"},                    {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(languageOf(c.input), c.language) << c.input;
}

TEST(Bundle, GivesOneTranslateFunctionPerLanguage) {
  Bundle bundle;
  // Before any load, the lookup yields an error naming the locale as the caller passed it.
  EXPECT_EQ(bundle.tfunc("fr").error().text(), "no catalog loaded for language fr");
  ASSERT_TRUE(bundle.loadTranslationFileBytes("fr.json", R"([{"id": "status", "translation": "statut"}])"));
  auto french = bundle.tfunc("fr");
  ASSERT_TRUE(french);
  EXPECT_EQ((*french)("status", {}), "statut");
  EXPECT_EQ((*french)("label", {}), "label");
  EXPECT_FALSE(bundle.tfunc("en_US"));

  // A reload replaces the catalog for later callers only.
  ASSERT_TRUE(bundle.loadTranslationFileBytes("fr.json", R"([{"id": "status", "translation": "état"}])"));
  // This function was obtained before the reload and still answers from the first catalog, while a
  // fresh tfunc call sees the second.
  EXPECT_EQ((*french)("status", {}), "statut");
  EXPECT_EQ((*bundle.tfunc("fr"))("status", {}), "état");
}

TEST(Bundle, KeepsTheOldCatalogWhenALoadFails) {
  Bundle bundle;
  ASSERT_TRUE(bundle.loadTranslationFileBytes("fr.json", R"([{"id": "id", "translation": "identifiant"}])"));
  // The name maps to the same language as the good load, so a bundle that stored before checking
  // would lose "identifiant".
  auto failed = bundle.loadTranslationFileBytes("fr.json", "not json");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "fr.json: not valid JSON");
  EXPECT_EQ((*bundle.tfunc("fr"))("id", {}), "identifiant");
}

}  // namespace
}  // namespace i18n
