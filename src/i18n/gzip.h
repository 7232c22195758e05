#pragma once
// Decompression of one gzip stream held in memory.

#include <span>
#include <string>

#include "base/error.h"

namespace i18n {

// The bytes the gzip stream holds. Errors name what went wrong
// ("unexpected EOF" for a stream cut short, zlib's words otherwise).
base::Result<std::string> gunzip(std::span<const unsigned char> compressed);

}  // namespace i18n
