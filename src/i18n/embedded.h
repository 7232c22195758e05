#pragma once
// The files the build compresses into the program (see embed_tool.cpp).

#include <span>
#include <string_view>

namespace i18n::embedded {

struct File {
  std::string_view name;                 // "i18n/messages/fr.json"
  std::span<const unsigned char> gzip;   // the file's bytes as one gzip stream
};

// Every embedded file, in the order the build listed them.
std::span<const File> files();

}  // namespace i18n::embedded
