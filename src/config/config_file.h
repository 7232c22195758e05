#pragma once
// Reading and writing the small JSON files the host keeps for itself and
// for each plugin: files 0600, in directories created 0700.

#include <string>

#include "base/error.h"

namespace config {

// True when the file system reports the path's attributes without error.
bool FileExists(const std::string& path);

struct ReadError {
  base::Error error;
  bool notFound = false;  // the file does not exist
};

// The whole file; the error reads like "open PATH: no such file or directory".
std::expected<std::string, ReadError> readConfigFile(const std::string& path);

// Writes the bytes to the file (created or truncated, mode 0600). When the
// file does not exist yet, its missing parent directories are created first
// with mode 0700.
base::Status writeConfigFile(const std::string& path, const std::string& bytes);

}  // namespace config
