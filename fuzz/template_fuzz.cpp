// Messages with {{.Key}} placeholders and the values filled into them.
// The text comes first; after a NUL byte, one value a line as
// "Key=K:value", K naming the kind: s text, i integer, u unsigned,
// f floating point, b bool, d duration in nanoseconds, e error.
//
// Filling a text with each of its keys mapped to its own placeholder gives
// the text back (filled-in values are never read again); a text without
// placeholders comes out as it is. The same text and values also go
// through T, myT and, as a format, Sprintf.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "fuzz_support.h"
#include "i18n/i18n.h"
#include "i18n/template.h"

namespace {

template <class Number>
Number numberOf(std::string_view text) {
  Number number{};
  (void)std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

base::FmtArg valueOf(char kind, std::string_view text) {
  switch (kind) {
    case 'i': return numberOf<int64_t>(text);
    case 'u': return numberOf<uint64_t>(text);
    case 'f': return numberOf<double>(text);
    case 'b': return text == "true";
    case 'd': return base::Duration(numberOf<int64_t>(text));
    case 'e': return base::Error(std::string(text));
    default: return text;
  }
}

void readValues(std::string_view lines, i18n::Values& values, std::vector<base::FmtArg>& args) {
  for (const std::string& line : fuzz::split(lines, '\n')) {
    const auto [key, typed] = fuzz::cut(line, '=');
    if (typed.size() < 2 || typed[1] != ':') continue;
    base::FmtArg value = valueOf(typed[0], typed.substr(2));
    args.push_back(value);
    values.insert_or_assign(std::string(key), std::move(value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  i18n::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [text, lines] = fuzz::cut(fuzz::asText(data, size), '\0');
  i18n::Values values;
  std::vector<base::FmtArg> args;
  readValues(lines, values, args);

  const std::string filled = i18n::fillPlaceholders(text, values);
  fuzz::require(i18n::myT(text, values) == filled, "myT fills as fillPlaceholders does");
  (void)i18n::T(text, values);
  (void)base::Sprintf(text, args);

  const auto keys = i18n::placeholderKeys(text);
  if (keys.empty()) fuzz::require(filled == text, "a text without placeholders is kept", filled);
  i18n::Values themselves;
  for (const auto& key : keys) themselves.insert_or_assign(key, "{{." + key + "}}");
  fuzz::require(i18n::fillPlaceholders(text, themselves) == text,
                "placeholders filled with themselves give the text back");
  return 0;
}
