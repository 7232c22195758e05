#include "config/config_file.h"

#include "platform/platform.h"

namespace config {

bool FileExists(const std::string& path) { return platform::fileExists(path); }

std::expected<std::string, ReadError> readConfigFile(const std::string& path) {
  auto content = platform::readRegularFile(path, kMaxConfigFileSize);
  if (!content) return std::unexpected(ReadError{content.error(), content.error().notFound});
  return std::move(*content);
}

base::Status writeConfigFile(const std::string& path, const std::string& bytes) {
  // Nothing is written that readConfigFile would refuse: indented, a value
  // nested thousands deep takes hundreds of megabytes.
  if (bytes.size() > kMaxConfigFileSize) return std::unexpected(tooLargeToWrite(path));
  return platform::writePrivateFile(path, bytes);
}

base::Error tooLargeToWrite(const std::string& path) { return base::Error("write " + path + ": file too large"); }

}  // namespace config
