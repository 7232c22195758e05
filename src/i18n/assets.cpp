/*
 * Maps names to loaders and runs a loader only when its name is asked for. Building a store
 * decompresses nothing, and no result is cached, so each get of a gzip entry unpacks it again.
 */
#include "i18n/assets.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "i18n/gzip.h"

namespace i18n {

AssetStore::AssetStore(std::span<const embedded::File> files) {
  for (const auto& file : files) add(std::string(file.name), gzipLoader(std::string(file.name), file.gzip));
}

void AssetStore::add(std::string name, AssetLoader loader) {
  // A later add under the same name replaces the earlier loader. Names must be added with forward
  // slashes, since get converts only the name it looks up.
  loaders_.insert_or_assign(std::move(name), std::move(loader));
}

base::Result<std::string> AssetStore::get(std::string_view name) const {
  std::string canonical(name);
  std::replace(canonical.begin(), canonical.end(), '\\', '/');
  const auto it = loaders_.find(canonical);
  // Errors quote the name as the caller spelled it, not the canonical form.
  if (it == loaders_.end()) return base::fail(base::Sprintf("Asset %s not found", {name}));
  auto bytes = it->second();
  if (!bytes) {
    return base::fail(base::Sprintf("Asset %s can't read by error: %v", {name, bytes.error()}));
  }
  return bytes;
}

std::vector<std::string> AssetStore::names() const {
  std::vector<std::string> out;
  out.reserve(loaders_.size());
  for (const auto& [name, loader] : loaders_) out.push_back(name);
  return out;
}

AssetLoader gzipLoader(std::string name, std::span<const unsigned char> gzipBytes) {
  // The loader owns its name but only views the compressed bytes, which must outlive it.
  return [name = std::move(name), gzipBytes]() -> base::Result<std::string> {
    auto bytes = gunzip(gzipBytes);
    if (!bytes) return base::fail(base::Sprintf("Read %q: %v", {name, bytes.error()}));
    return bytes;
  };
}

const AssetStore& builtinAssets() {
  static const AssetStore store(embedded::files());
  return store;
}

base::Result<std::string> Asset(std::string_view name) { return builtinAssets().get(name); }

}  // namespace i18n
