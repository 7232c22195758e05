#include "base/quote.h"

namespace base {

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

Result<bool> ParseBool(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return fail("strconv.ParseBool: parsing " + Quote(text) + ": invalid syntax");
}

}  // namespace base
