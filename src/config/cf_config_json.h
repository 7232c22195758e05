#pragma once
// Reads the few values every command needs (space, organisation, locale)
// straight from the Cloud Foundry CLI's configuration file, afresh on
// every call. The file is found as option parsing has always found it,
// HOME first even on Windows, not as the session reader finds it (see
// `CFSession, GetCFConfigJson` in ARCHITECTURE.md's glossary).

#include <string>
#include <string_view>

#include "base/error.h"

namespace config {

struct CFConfigJsonSpaceFields {
  std::string Guid;
  std::string Name;

  static constexpr std::string_view kJsonGoType = "util.CFConfigJsonSpaceFields";
  static void jsonFields(auto& r, auto& f) {
    f("Guid", r.Guid);
    f("Name", r.Name);
  }
};

struct CFConfigJsonOrganizationFields {
  std::string Guid;
  std::string Name;

  static constexpr std::string_view kJsonGoType = "util.CFConfigJsonOrganizationFields";
  static void jsonFields(auto& r, auto& f) {
    f("Guid", r.Guid);
    f("Name", r.Name);
  }
};

struct CFConfigJson {
  std::string AccessToken;
  CFConfigJsonSpaceFields SpaceFields;
  CFConfigJsonOrganizationFields OrganizationFields;
  std::string Locale;

  static constexpr std::string_view kJsonGoType = "util.CFConfigJson";
  static void jsonFields(auto& r, auto& f) {
    f("AccessToken", r.AccessToken);
    f("SpaceFields", r.SpaceFields);
    f("OrganizationFields", r.OrganizationFields);
    f("Locale", r.Locale);
  }
};

// The decoded file. A file holding only null gives an empty record.
// Errors: "Error getting cf config: ..." wrapping the reading or decoding error.
base::Result<CFConfigJson> GetCFConfigJson();

// HOME when not empty, else the user record's home directory.
base::Result<std::string> getHomeDirectory();

// $CF_HOME/.cf/config.json when CF_HOME is set and not empty, else
// <home>/.cf/config.json; an error when there is no home directory, even
// with CF_HOME set.
base::Result<std::string> getConfigFilePath();

// The decoding step alone, for content already read.
base::Result<CFConfigJson> decodeCFConfigJson(std::string_view content);

}  // namespace config
