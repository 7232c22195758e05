/*
 * Turns JSON catalogs into lookup tables and serves translations from them by language. Parsing
 * checks each entry and builds both the ordered list and the id map; the bundle then stores the
 * finished catalog as a shared immutable object under its language key. The mutex guards only the
 * bundle's map, so translating through a function already obtained takes no lock.
 */
#include "i18n/message_catalog.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/format.h"

namespace i18n {

namespace {

using nlohmann::json;

base::Result<CatalogEntry> readEntry(const json& item, size_t index, std::string_view source) {
  if (!item.is_object()) {
    return base::fail(base::Sprintf("%s: entry %d is not an object", {source, index}));
  }
  const auto id = item.find("id");
  const auto translation = item.find("translation");
  // Each iterator is compared with end() before it is dereferenced. The id is checked first, so an
  // entry lacking both texts is reported for its id.
  if (id == item.end() || !id->is_string()) {
    return base::fail(base::Sprintf("%s: entry %d has no text \"id\"", {source, index}));
  }
  if (translation == item.end() || !translation->is_string()) {
    return base::fail(base::Sprintf("%s: entry %d has no text \"translation\"", {source, index}));
  }
  return CatalogEntry{id->get<std::string>(), translation->get<std::string>()};
}

}  // namespace

base::Result<Catalog> Catalog::parse(std::string_view text, std::string_view source) {
  // With exceptions turned off, malformed input comes back as a discarded value, which must be
  // tested before the document is used.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return base::fail(base::Sprintf("%s: not valid JSON", {source}));
  if (!doc.is_array()) return base::fail(base::Sprintf("%s: not a JSON array", {source}));
  Catalog catalog;
  catalog.entries_.reserve(doc.size());
  for (size_t i = 0; i < doc.size(); ++i) {
    auto entry = readEntry(doc[i], i, source);
    // One bad entry rejects the whole catalog; the entries read so far are dropped with the local
    // object.
    if (!entry) return std::unexpected(entry.error());
    // The map takes its copies before the entry is moved into the list; in the other order it
    // would read moved-from strings.
    catalog.byId_.insert_or_assign(entry->id, entry->translation);
    catalog.entries_.push_back(std::move(*entry));
  }
  return catalog;
}

// The pointer refers into the map, so it must not outlive the catalog.
const std::string* Catalog::find(std::string_view id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &it->second;
}

std::string translate(const Catalog& catalog, std::string_view id, const Values& values) {
  const std::string* translation = catalog.find(id);
  return fillPlaceholders(translation ? std::string_view(*translation) : id, values);
}

std::string languageOf(std::string_view fileNameOrLocale) {
  const auto slash = fileNameOrLocale.find_last_of("/\\");
  std::string_view base =
      slash == std::string_view::npos ? fileNameOrLocale : fileNameOrLocale.substr(slash + 1);
  // Without a dot, find gives npos and substr keeps the whole name; "zh_Hans.all.json" is cut to
  // "zh_Hans".
  base = base.substr(0, base.find('.'));
  std::string language;
  language.reserve(base.size());
  for (char c : base) {
    // std::tolower needs a value in unsigned char range; a plain char may be negative for
    // non-ASCII bytes.
    language += c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return language;
}

base::Status Bundle::loadTranslationFileBytes(std::string_view fileName, std::string_view bytes) {
  auto catalog = Catalog::parse(bytes, fileName);
  if (!catalog) return std::unexpected(catalog.error());
  auto shared = std::make_shared<const Catalog>(std::move(*catalog));
  // The lock is taken after parsing, so slow input does not hold up readers, and a failed parse
  // has already returned with the old catalog in place.
  const std::lock_guard lock(mutex_);
  catalogs_.insert_or_assign(languageOf(fileName), std::move(shared));
  return base::ok();
}

std::shared_ptr<const Catalog> Bundle::catalog(std::string_view locale) const {
  const std::lock_guard lock(mutex_);
  const auto it = catalogs_.find(languageOf(locale));
  return it == catalogs_.end() ? nullptr : it->second;
}

base::Result<TranslateFunc> Bundle::tfunc(std::string_view locale) const {
  auto catalog = this->catalog(locale);
  if (!catalog) return base::fail(base::Sprintf("no catalog loaded for language %s", {locale}));
  // Capturing the shared_ptr by value is what keeps this catalog alive after a reload replaces it
  // in the map.
  return TranslateFunc([catalog](std::string_view id, const Values& values) {
    return translate(*catalog, id, values);
  });
}

}  // namespace i18n
