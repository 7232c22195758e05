#pragma once
// The asset store: files the program carries, each behind a loader that
// yields its bytes. The catalogs live under i18n/messages/.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "i18n/embedded.h"

namespace i18n {

using AssetLoader = std::function<base::Result<std::string>()>;

class AssetStore {
 public:
  AssetStore() = default;
  // A store whose loaders decompress the given gzip streams.
  explicit AssetStore(std::span<const embedded::File> files);

  void add(std::string name, AssetLoader loader);

  // The bytes stored under `name`; a backslash in `name` counts as a slash.
  // Errors: "Asset NAME not found", "Asset NAME can't read by error: CAUSE".
  base::Result<std::string> get(std::string_view name) const;

  // Every name, in ascending order.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, AssetLoader, std::less<>> loaders_;
};

// A loader over one gzip stream; a decompression failure reads
// "Read \"NAME\": CAUSE".
AssetLoader gzipLoader(std::string name, std::span<const unsigned char> gzipBytes);

// The store of the files built into the program.
const AssetStore& builtinAssets();

// The bytes of a built-in file, as AssetStore::get.
base::Result<std::string> Asset(std::string_view name);

}  // namespace i18n
