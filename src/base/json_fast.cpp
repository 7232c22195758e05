#include "base/json_fast.h"

#include <algorithm>

namespace base::json::fast {

bool unusualKey(std::string_view key) {
  return std::any_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool Document::parse(std::string_view text, size_t readableAfterEnd) {
  if (readableAfterEnd < simdjson::SIMDJSON_PADDING) {
    copy_ = simdjson::padded_string(text);
    return !parser_.parse(copy_).get(root_);
  }
  return !parser_.parse(text.data(), text.size(), false).get(root_);
}

}  // namespace base::json::fast
