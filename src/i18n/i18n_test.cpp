/*
 * Checks translated text through the process-wide active translation, which tests switch with
 * useLocale or setT and read back with T. Expected strings are written out in full, so they depend
 * on the wording of the built-in catalogs. The last test swaps the translation while other threads
 * read it.
 */
#include "i18n/i18n.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace i18n {
namespace {

using ::testing::AnyOf;

// Its French text differs from the English, so one call to T shows which translation is active.
constexpr const char* kPerforming = "Performing {{.Command}} command";
constexpr const char* kDeprecated = "-v/--verbose flag is deprecated; use CORVALA_TRACE environment variable";
constexpr const char* kIndicator = "{{.CommandMessage}} in org {{.OrgName}} / space {{.SpaceName}} as {{.UserName}}...";

// Every test starts and ends with the start-up state: English.
class Translation : public ::testing::Test {
 protected:
  void SetUp() override { init(); }
  void TearDown() override { init(); }
};

// A plain TEST, because the fixture would call init first and hide the state under test.
TEST(TranslationAtStartUp, IsEnglishBeforeInit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing has set T yet
  // The check runs in the child process, so its outcome comes back as the exit status: 0 when the
  // text was English.
  EXPECT_EXIT(
      {
        const bool english = T(kPerforming, {{"Command", "sorvane-list"}}) == "Performing sorvane-list command";
        std::exit(english ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Translation, EnglishCatalog) {
  EXPECT_EQ(T("Unexpected subcommand {{.Command}}, try --help to see subcommands", {{"Command", "statuss"}}),
            "Unexpected subcommand statuss, try --help to see subcommands");
  // The English entry says "organization" and "as user" where the identifier does not, which
  // proves that the catalog was consulted and not just the placeholders filled.
  EXPECT_EQ(T(kIndicator, {{"CommandMessage", "Performing x command"}, {"OrgName", "o"}, {"SpaceName", "s"},
                           {"UserName", "u"}}),
            "Performing x command in organization o / space s as user u...");
  EXPECT_EQ(T("Error checking algorithm value: algorithm must be one of ({{.AllowedValues}})\n",
              {{"AllowedValues", "rb, rorb"}}),
            "Error checking algorithm value: algorithm must be one of (rb, rorb)");
  // This identifier appears twice in the English catalog and must still resolve.
  EXPECT_EQ(T("start group"), "start group");
}

TEST_F(Translation, FrenchCatalog) {
  useLocale("fr");
  EXPECT_EQ(T(kPerforming, {{"Command", "sorvane-list"}}), "Exécution de la commande sorvane-list");
  EXPECT_EQ(T("start group"), "groupe de démarrage");
  EXPECT_EQ(T("Successfully deleted deployment ({{.Id}})\n", {{"Id", "L"}}), "Déploiement (L) supprimé\n");
  // Labels without a French entry stay English.
  for (const char* label : {"backends:", "status", "UI endpoint:", "id", "label", "phase", "routes",
                            "server version:", "service endpoint:"}) {
    EXPECT_EQ(T(label), label);
  }
}

TEST_F(Translation, MessagesWithoutAnEntryAreStillFilled) {
  // English has an entry for this identifier and French has none, so under "fr" the text comes
  // from the identifier itself, with its placeholders filled.
  const char* creating =
      "Creating deployment from {{.GroupA}} to {{.GroupB}} in space {{.SpaceName}}, algorithm is '{{.Algorithm}}'...";
  const Values values = {{"GroupA", "A"}, {"GroupB", "B"}, {"SpaceName", "G"}, {"Algorithm", "rb"}};
  for (const char* locale : {"en_US", "fr"}) {
    useLocale(locale);
    EXPECT_EQ(T(creating, values), "Creating deployment from A to B in space G, algorithm is 'rb'...") << locale;
    EXPECT_EQ(T(kDeprecated), kDeprecated) << locale;
    // The percent sign must pass through untouched, as messages are not format strings.
    EXPECT_EQ(T("in no catalog, 100%"), "in no catalog, 100%") << locale;
  }
}

TEST_F(Translation, LocalesWithoutACatalogUseEnglish) {
  for (std::string_view locale : SUPPORTED_LOCALES) {
    if (locale == "en_US" || locale == "fr") continue;
    // A failed load is not remembered as loaded, so useLocale below tries again, fails again and
    // falls back to the default locale.
    const auto loaded = loadFromAsset(locale);
    ASSERT_FALSE(loaded) << locale;
    EXPECT_EQ(loaded.error().text(), "Asset i18n/messages/" + std::string(locale) + ".json not found");
    useLocale(locale);
    EXPECT_EQ(T(kPerforming, {{"Command", "sorvane-show"}}), "Performing sorvane-show command") << locale;
  }
}

TEST_F(Translation, InitWithLocaleLeavesTheActiveTranslationAlone) {
  // initWithLocale only returns a function; nothing changes for T until setT stores one.
  const auto french = initWithLocale("fr");
  EXPECT_EQ(french("status", {}), "status");
  EXPECT_EQ(french("time remaining", {}), "temps restant");
  EXPECT_EQ(T("time remaining"), "time remaining");
}

TEST_F(Translation, ChosenLocaleDrivesT) {
  // With LANG empty the configured locale decides, and "fr_FR" has to lead to the "fr" catalog.
  // Two lines further down LANG is set and wins over the same configured locale.
  useLocale(getSupportedLocale("", "fr_FR").locale);
  EXPECT_EQ(T(kPerforming, {{"Command", "sorvane-list"}}), "Exécution de la commande sorvane-list");
  useLocale(getSupportedLocale("en_US.UTF-8", "fr_FR").locale);
  EXPECT_EQ(T(kPerforming, {{"Command", "sorvane-list"}}), "Performing sorvane-list command");
}

TEST_F(Translation, SetTReplacesTheWholeFunction) {
  // The brackets show that T hands back the function's result as it is, with no further look-up.
  setT([](std::string_view id, const Values&) { return "<" + std::string(id) + ">"; });
  EXPECT_EQ(T("status"), "<status>");
  // An empty function must not be stored, since T would then throw when calling it. setT puts in
  // one that fills placeholders without translating.
  setT({});
  EXPECT_EQ(T(kPerforming, {{"Command", "c"}}), "Performing c command");
}

TEST_F(Translation, MyTFillsWithoutTranslating) {
  useLocale("fr");
  // An error given as a value is shown as its text, and the newline after the placeholder stays.
  EXPECT_EQ(myT("{{.Err}}\n", {{"Err", base::Error("boom")}}), "boom\n");
  EXPECT_EQ(myT("{{.Err}}", {{"Err", base::Error("boom")}}), "boom");
  // French is active and has an entry for this text, so English output proves that myT looks
  // nothing up.
  EXPECT_EQ(myT(kPerforming, {{"Command", "c"}}), "Performing c command");
  EXPECT_EQ(myT("{{.CommandMessage}}: [{{.Time}}]", {{"CommandMessage", "REQUEST"}, {"Time", "t"}}),
            "REQUEST: [t]");
}

TEST_F(Translation, ReadersSeeOneWholeTranslationWhileItIsSwapped) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        // T holds shared ownership of the function while it runs, so a swap in the middle of a
        // call cannot destroy it.
        const auto text = T(kPerforming, {{"Command", "c"}});
        // Either whole sentence is right, depending on when the swap happens. Anything else is
        // counted and checked once the threads have ended.
        if (text != "Performing c command" && text != "Exécution de la commande c") ++bad;
      }
    });
  }
  for (int i = 0; i < 50; ++i) useLocale(i % 2 == 0 ? "fr" : "en_US");
  // Has to come before the joins, or the readers would loop for ever.
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace i18n
