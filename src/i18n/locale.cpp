/*
 * Picks a supported locale from the LANG text or, when that is empty, from the configured locale.
 * The chosen text has its first hyphen turned into an underscore, is tried against the supported
 * list by name or prefix, then against the Chinese region table, and otherwise yields the default
 * locale with a warning. The one-argument overload reads LANG and hands both texts to the
 * two-argument one.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "i18n/i18n.h"
#include "platform/platform.h"

namespace i18n {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kChineseLocales = {{
    {"zh_cn", "zh_Hans"},
    {"zh_sg", "zh_Hans"},
    {"zh_hk", "zh_Hant"},
    {"zh_tw", "zh_Hant"},
}};

constexpr std::string_view kUnsupportedWarning =
    "Using en_US because the configured locale is not supported: ";

// Besides equality, a supported name of two or five characters matches as a prefix: "fr" accepts
// "fr_FR.UTF-8" and "pt_BR" accepts "pt_BR-x".
bool matchesSupported(std::string_view supported, std::string_view wanted) {
  if (supported == wanted) return true;
  if (wanted.size() > 1 && supported.size() == 2 && wanted.substr(0, 2) == supported) return true;
  return wanted.size() > 5 && supported.size() == 5 && wanted.substr(0, 5) == supported;
}

// "pt-BR" is written "pt_BR" in the table; only the first hyphen is the
// language/region separator.
std::string normalized(std::string_view locale) {
  std::string n(locale);
  if (const auto dash = n.find('-'); dash != std::string::npos) n[dash] = '_';
  return n;
}

}  // namespace

LocaleChoice getSupportedLocale(std::string_view envLang, std::string_view configuredLocale) {
  const std::string_view found = envLang.empty() ? configuredLocale : envLang;
  if (found.empty()) return {std::string(kDefaultLocale), ""};
  const std::string wanted = normalized(found);
  for (std::string_view supported : SUPPORTED_LOCALES) {
    if (matchesSupported(supported, wanted)) return {std::string(supported), ""};
  }
  // The whole text must equal a table key, case included, so "zh_tw" is found but "zh_TW" and
  // "zh_tw.UTF-8" are not.
  const auto chinese = std::find_if(kChineseLocales.begin(), kChineseLocales.end(),
                                    [&](const auto& entry) { return entry.first == wanted; });
  if (chinese != kChineseLocales.end()) return {std::string(chinese->second), ""};
  // The warning quotes the text before normalization, so "zh-TW" keeps its hyphen.
  return {std::string(kDefaultLocale), std::string(kUnsupportedWarning) + std::string(found)};
}

LocaleChoice getSupportedLocale(std::string_view configuredLocale) {
  return getSupportedLocale(platform::getEnv("LANG"), configuredLocale);
}

}  // namespace i18n
