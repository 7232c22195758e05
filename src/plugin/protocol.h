/*
 * Plain value records that form a tree: PluginMetadata holds the versions, namespaces and
 * commands, and a Command holds its flags. Each record lists its members in jsonFields, passing a
 * key and a reference to a visitor, so the key strings there define the JSON names independently
 * of the C++ member names. A new member has to be added to jsonFields as well, or the visitor
 * never sees it.
 */
#pragma once
// The host protocol's records: what a plugin tells the host about itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"

namespace plugin {

struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;

  // Joins the parts with dots, so {1, 2, 3} gives "1.2.3"; missing parts keep their default and
  // print as 0.
  std::string String() const { return base::Sprintf("%d.%d.%d", {Major, Minor, Build}); }

  static constexpr std::string_view kJsonGoType = "plugin.VersionType";
  // Both parameters are deduced, so one listing accepts a const record as well as a mutable one.
  static void jsonFields(auto& r, auto& f) {
    f("Major", r.Major);
    f("Minor", r.Minor);
    f("Build", r.Build);
  }
  bool operator==(const VersionType&) const = default;
};

struct Namespace {
  std::string Name;
  std::string Description;

  static constexpr std::string_view kJsonGoType = "plugin.Namespace";
  static void jsonFields(auto& r, auto& f) {
    f("Name", r.Name);
    f("Description", r.Description);
  }
  bool operator==(const Namespace&) const = default;
};

struct Flag {
  std::string Name;
  std::string Description;
  bool HasValue = false;

  static constexpr std::string_view kJsonGoType = "plugin.Flag";
  static void jsonFields(auto& r, auto& f) {
    f("Name", r.Name);
    f("Description", r.Description);
    f("HasValue", r.HasValue);
  }
  bool operator==(const Flag&) const = default;
};

struct Command {
  // Refers to a namespace by its text; nothing here checks that PluginMetadata lists it. Inside
  // Command this member hides the struct of the same name.
  std::string Namespace;
  std::string Name;
  std::string Alias;
  std::string Description;
  std::string Usage;
  std::vector<Flag> Flags;

  static constexpr std::string_view kJsonGoType = "plugin.Command";
  static void jsonFields(auto& r, auto& f) {
    f("Namespace", r.Namespace);
    f("Name", r.Name);
    f("Alias", r.Alias);
    f("Description", r.Description);
    f("Usage", r.Usage);
    f("Flags", r.Flags);
  }
  bool operator==(const Command&) const = default;
};

struct PluginMetadata {
  std::string Name;
  VersionType Version;
  VersionType MinCliVersion;
  std::vector<plugin::Namespace> Namespaces;
  std::vector<plugin::Command> Commands;

  static constexpr std::string_view kJsonGoType = "plugin.PluginMetadata";
  static void jsonFields(auto& r, auto& f) {
    f("Name", r.Name);
    f("Version", r.Version);
    f("MinCliVersion", r.MinCliVersion);
    f("Namespaces", r.Namespaces);
    f("Commands", r.Commands);
  }
  // Compares member by member, and the vectors element by element, so the same commands in another
  // order are unequal.
  bool operator==(const PluginMetadata&) const = default;
};

}  // namespace plugin
