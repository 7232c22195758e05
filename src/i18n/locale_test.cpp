/*
 * Checks locale selection at two levels. A table drives the two-argument overload with explicit
 * texts, so it does not depend on the environment. The second test drives the one-argument
 * overload through the real LANG variable, which is process-wide state, and uses a scoped guard so
 * that each change is undone before the next block starts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "i18n/i18n.h"
#include "platform/platform.h"

namespace i18n {
namespace {

constexpr const char* kWarning = "Using en_US because the configured locale is not supported: ";

TEST(GetSupportedLocale, ChoosesFromLangOrConfiguration) {
  struct Case {
    // An unset LANG is written as "" here, since a null pointer cannot be turned into a
    // string_view.
    const char* lang;
    const char* configured;
    const char* locale;
    bool warns;
  };
  const Case cases[] = {
      // LANG wins over the configuration.
      {"fr_FR.UTF-8", "", "fr", false},
      {"en_US.UTF-8", "fr_FR", "en_US", false},
      {"", "fr_FR", "fr", false},
      {"", "", "en_US", false},
      // Exact names, two-letter and five-letter prefixes, first hyphen only.
      {"de", "", "de", false},
      {"pt-BR", "", "pt_BR", false},
      {"pt-BR-x", "", "pt_BR", false},
      {"fr-CA", "", "fr", false},
      {"ja_JP", "", "ja", false},
      {"zh_Hans", "", "zh_Hans", false},
      {"zh_Hant", "", "zh_Hant", false},
      {"en_US", "", "en_US", false},
      {"", "ko-KR", "ko", false},
      // Chinese regions, lower case only.
      {"zh-tw", "", "zh_Hant", false},
      {"zh_hk", "", "zh_Hant", false},
      {"zh-cn", "", "zh_Hans", false},
      {"zh_sg", "", "zh_Hans", false},
      // Unsupported: English with a warning naming the text as found.
      {"en_GB.UTF-8", "", "en_US", true},
      {"C", "fr_FR", "en_US", true},
      {"zh_CN.UTF-8", "", "en_US", true},
      {"zh-TW", "", "en_US", true},
      {"zh", "", "en_US", true},
      {"FR", "", "en_US", true},
      {"f", "", "en_US", true},
      {"pt", "", "en_US", true},
      {"", "xx_YY", "en_US", true},
  };
  for (const auto& c : cases) {
    const auto choice = getSupportedLocale(c.lang, c.configured);
    // Repeats the rule under test, LANG unless it is empty, to know which text the warning must
    // end with.
    const std::string found = *c.lang ? c.lang : c.configured;
    EXPECT_EQ(choice.locale, c.locale) << c.lang << " / " << c.configured;
    // Rows that do not warn must give an empty warning, so a right locale with a stray warning
    // still fails.
    EXPECT_EQ(choice.warning, c.warns ? kWarning + found : "") << c.lang << " / " << c.configured;
  }
}

// Sets LANG for one test and puts the old value back.
class ScopedLang {
 public:
  explicit ScopedLang(const char* value) {
    // The old value has to be read before set() overwrites it. An empty optional records that LANG
    // was unset, which is kept apart from LANG being set to an empty text.
    if (platform::hasEnv("LANG")) saved_ = platform::getEnv("LANG");
    set(value);
  }
  ~ScopedLang() { set(saved_ ? saved_->c_str() : nullptr); }
  // A copy would restore LANG a second time when it is destroyed, possibly in the middle of
  // another scope.
  ScopedLang(const ScopedLang&) = delete;
  ScopedLang& operator=(const ScopedLang&) = delete;

 private:
  static void set(const char* value) {
    if (value) {
      platform::setEnv("LANG", value);
    } else {
      platform::unsetEnv("LANG");
    }
  }
  std::optional<std::string> saved_;
};

TEST(GetSupportedLocale, ReadsLangFromTheEnvironment) {
  {
    // A null value removes LANG, so the configured "fr_FR" decides.
    ScopedLang lang(nullptr);
    EXPECT_EQ(getSupportedLocale("fr_FR").locale, "fr");
  }
  {
    ScopedLang lang("en_US.UTF-8");
    EXPECT_EQ(getSupportedLocale("fr_FR").locale, "en_US");
  }
  {
    // "C" is not empty, so it still takes precedence over "fr_FR" and ends in the default locale
    // with a warning instead of falling back to the configuration.
    ScopedLang lang("C");
    const auto choice = getSupportedLocale("fr_FR");
    EXPECT_EQ(choice.locale, "en_US");
    EXPECT_EQ(choice.warning, std::string(kWarning) + "C");
  }
}

}  // namespace
}  // namespace i18n
