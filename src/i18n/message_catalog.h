#pragma once
// The catalog library: message catalogs read from their JSON form, kept per
// language, each giving a translation function.
//
// A catalog file is a JSON array of entries {"id": ..., "translation": ...};
// other keys of an entry are ignored, and of two entries with one id the
// later counts.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "i18n/template.h"

namespace i18n {

// Message identifier (its English text) and named values to the message.
using TranslateFunc = std::function<std::string(std::string_view id, const Values& values)>;

struct CatalogEntry {
  std::string id;
  std::string translation;
};

class Catalog {
 public:
  // Reads the JSON form; `source` names it in errors.
  static base::Result<Catalog> parse(std::string_view json, std::string_view source);

  // Every entry as written, duplicates included.
  const std::vector<CatalogEntry>& entries() const { return entries_; }

  // The translation of `id`, or nullptr when the catalog has none.
  const std::string* find(std::string_view id) const;

 private:
  std::vector<CatalogEntry> entries_;
  std::map<std::string, std::string, std::less<>> byId_;
};

// Looks `id` up in `catalog` and fills the placeholders of what it finds. An
// identifier without an entry is filled as it stands, so its values still
// show.
std::string translate(const Catalog& catalog, std::string_view id, const Values& values);

// The language a catalog file is for, from its file name: the base name up
// to its first '.', with case and '-' / '_' differences removed
// ("messages/en_US.json" and "en-us" both give "en_us").
std::string languageOf(std::string_view fileNameOrLocale);

// Catalogs by language. Safe to use from several threads.
class Bundle {
 public:
  // Reads a catalog file's bytes; the language comes from `fileName`. A
  // later load for the same language replaces the earlier one.
  base::Status loadTranslationFileBytes(std::string_view fileName, std::string_view bytes);

  // The translation function of the catalog loaded for `locale`. The
  // function keeps that catalog alive and is unaffected by later loads.
  base::Result<TranslateFunc> tfunc(std::string_view locale) const;

  std::shared_ptr<const Catalog> catalog(std::string_view locale) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const Catalog>, std::less<>> catalogs_;
};

}  // namespace i18n
