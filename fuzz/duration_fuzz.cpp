// Durations as users write them ("300s", "1h30m", "-1.5µs"). What reads
// must write a text that reads back to the same duration.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/duration.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parsed = base::ParseDuration(fuzz::asText(data, size));
  if (!parsed) {
    fuzz::require(parsed.error().text().starts_with("time: "), "errors are the time package's");
    return 0;
  }
  const std::string text = parsed->String();
  const auto again = base::ParseDuration(text);
  fuzz::require(again.has_value(), "a written duration reads", text);
  fuzz::require(*again == *parsed, "a written duration reads back the same", text);
  return 0;
}
