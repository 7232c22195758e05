#pragma once
// Messages in the user's language. Every message is written in the code as
// its English text, which is also its identifier in the catalogs:
//
//   T("Performing {{.Command}} command", {{"Command", "sorvane-list"}})
//
// Threads: T may be called from any thread. The active translation is
// replaced as a whole (setT, useLocale); the program replaces it on the
// command task before it hands work to any other task, so every reader sees
// the new one. Before the first replacement T is English.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "i18n/message_catalog.h"
#include "i18n/template.h"

namespace i18n {

inline constexpr std::array<std::string_view, 10> SUPPORTED_LOCALES = {
    "en_US", "de", "es", "fr", "it", "ja", "ko", "pt_BR", "zh_Hans", "zh_Hant"};

inline constexpr std::string_view kDefaultLocale = "en_US";

// The message `id` in the active locale with its placeholders filled.
std::string T(std::string_view id, const Values& values = {});

// Fills the placeholders of `text` without translating it.
std::string myT(std::string_view text, const Values& values = {});

struct LocaleChoice {
  std::string locale;
  std::string warning;  // empty when there is nothing to warn about
};

// The locale to use, from LANG (envLang) or else the configured locale.
LocaleChoice getSupportedLocale(std::string_view envLang, std::string_view configuredLocale);
// The same, with LANG read from the environment.
LocaleChoice getSupportedLocale(std::string_view configuredLocale);

// Loads the locale's catalog from the built-in assets into the catalog
// library.
base::Status loadFromAsset(std::string_view locale);

// The translation function of the locale. A supported locale without a
// catalog of its own gets the English one.
TranslateFunc initWithLocale(std::string_view locale);

// Replaces the active translation (an empty function: messages untranslated).
void setT(TranslateFunc translate);
// setT(initWithLocale(locale)).
void useLocale(std::string_view locale);
// Start-up: T is English.
void init();

// The identifiers of the English catalog, in catalog order, duplicates
// included.
base::Result<std::vector<std::string>> englishIdentifiers();

}  // namespace i18n
