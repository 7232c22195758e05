#include "i18n/i18n.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "i18n/assets.h"

namespace i18n {

namespace {

constexpr std::string_view kCatalogDir = "i18n/messages/";

Bundle& bundle() {
  static Bundle instance;
  return instance;
}

// The active translation. Replaced as a whole; a reader keeps the one it
// took even while another thread installs the next.
class ActiveSlot {
 public:
  std::shared_ptr<const TranslateFunc> load() const {
    const std::lock_guard lock(mutex_);
    return current_;
  }
  void store(std::shared_ptr<const TranslateFunc> next) {
    const std::lock_guard lock(mutex_);
    current_.swap(next);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TranslateFunc> current_;
};

ActiveSlot& activeSlot() {
  static ActiveSlot slot;
  return slot;
}

// Without any catalog a message still shows, in the words of the code.
TranslateFunc untranslated() {
  return [](std::string_view id, const Values& values) { return fillPlaceholders(id, values); };
}

std::shared_ptr<const TranslateFunc> active() {
  if (auto current = activeSlot().load()) return current;
  static const auto english = std::make_shared<const TranslateFunc>(initWithLocale(kDefaultLocale));
  return english;
}

}  // namespace

std::string T(std::string_view id, const Values& values) { return (*active())(id, values); }

std::string myT(std::string_view text, const Values& values) { return fillPlaceholders(text, values); }

// The embedded catalogs never change, so each is read into the bundle once:
// the command line switches to the session's locale after start-up has
// loaded the default one, often the same.
base::Status loadFromAsset(std::string_view locale) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> loaded;
  const std::lock_guard lock(mutex);
  if (loaded.contains(locale)) return base::ok();
  const std::string fileName = std::string(locale) + ".json";
  auto bytes = Asset(std::string(kCatalogDir) + fileName);
  if (!bytes) return std::unexpected(bytes.error());
  SORVANE_TRY(bundle().loadTranslationFileBytes(fileName, *bytes));
  loaded.emplace(locale);
  return base::ok();
}

TranslateFunc initWithLocale(std::string_view locale) {
  if (loadFromAsset(locale)) {
    if (auto translate = bundle().tfunc(locale)) return std::move(*translate);
  }
  // Locales such as de or ja are supported but have no catalog yet.
  if (locale != kDefaultLocale) return initWithLocale(kDefaultLocale);
  return untranslated();
}

void setT(TranslateFunc translate) {
  if (!translate) translate = untranslated();
  activeSlot().store(std::make_shared<const TranslateFunc>(std::move(translate)));
}

void useLocale(std::string_view locale) { setT(initWithLocale(locale)); }

void init() { useLocale(kDefaultLocale); }

base::Result<std::vector<std::string>> englishIdentifiers() {
  const std::string fileName = std::string(kDefaultLocale) + ".json";
  auto bytes = Asset(std::string(kCatalogDir) + fileName);
  if (!bytes) return std::unexpected(bytes.error());
  auto catalog = Catalog::parse(*bytes, fileName);
  if (!catalog) return std::unexpected(catalog.error());
  std::vector<std::string> ids;
  ids.reserve(catalog->entries().size());
  for (const auto& entry : catalog->entries()) ids.push_back(entry.id);
  return ids;
}

}  // namespace i18n
