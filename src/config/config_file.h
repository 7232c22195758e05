#pragma once
// Reading and writing the small JSON files the host keeps for itself and
// for each plugin: files 0600, in directories created 0700.

#include <cstddef>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace config {

// True when the file system reports the path's attributes without error.
bool FileExists(const std::string& path);

struct ReadError {
  base::Error error;
  bool notFound = false;  // the file does not exist
};

// Far above any real configuration file; a file over it is refused rather
// than read into memory.
inline constexpr size_t kMaxConfigFileSize = size_t{16} << 20;

// The whole file, if it is a regular file of at most kMaxConfigFileSize
// bytes (platform::readRegularFile): the error reads like "open PATH: no
// such file or directory" or "read PATH: not a regular file".
std::expected<std::string, ReadError> readConfigFile(const std::string& path);

// Writes the bytes to the file (created or truncated, mode 0600). When the
// file does not exist yet, its missing parent directories are created first
// with mode 0700. More than kMaxConfigFileSize bytes are refused with
// "write PATH: file too large", the file left as it was.
base::Status writeConfigFile(const std::string& path, const std::string& bytes);

// The refusal of a file over kMaxConfigFileSize: "write PATH: file too large".
base::Error tooLargeToWrite(const std::string& path);

// Writes the value as the configuration files are written (JSON, indented
// by two spaces) with writeConfigFile; one too large for it is refused
// before its text is made whole.
template <class T>
base::Status writeConfigJson(const std::string& path, const T& value) {
  auto text = base::json::EncodeIndentWithin(value, "", "  ", kMaxConfigFileSize);
  if (!text) return std::unexpected(tooLargeToWrite(path));
  return writeConfigFile(path, *text);
}

}  // namespace config
