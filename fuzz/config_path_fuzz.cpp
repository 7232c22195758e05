// The path language of the plugin configuration store. The first line is
// the path, the second the JSON of a new value (a text when it is not
// JSON), the rest the JSON document it applies to.
//
// Where a path leads through maps and list positions to one place, setting
// a value there and getting it back gives that value, however deep either
// is nested.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "fuzz_support.h"
#include "plugin/config_path.h"

namespace {

using plugin::ConfigValue;
namespace configpath = plugin::configpath;

ConfigValue parseOrText(std::string_view text) {
  ConfigValue value = ConfigValue::parse(text, nullptr, false);
  if (value.is_discarded()) return ConfigValue(std::string(text));
  return value;
}

// Whether the elements name one existing place (the last key of a map may
// be new) through maps and list positions alone.
bool leadsToOnePlace(const ConfigValue& document, const configpath::PathElements& elements) {
  const ConfigValue* at = &document;
  for (size_t i = 0; i < elements.size(); ++i) {
    const bool last = i + 1 == elements.size();
    if (const auto* key = std::get_if<std::string>(&elements[i]); key != nullptr && at->is_object()) {
      if (last) return true;
      const auto found = at->find(*key);
      if (found == at->end()) return false;
      at = &*found;
    } else if (const auto* index = std::get_if<int64_t>(&elements[i]); index != nullptr && at->is_array()) {
      if (*index < 0 || static_cast<uint64_t>(*index) >= at->size()) return false;
      if (last) return true;
      at = &(*at)[static_cast<size_t>(*index)];
    } else {
      return false;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [path, rest] = fuzz::cut(fuzz::asText(data, size), '\n');
  const auto [valueText, documentText] = fuzz::cut(rest, '\n');
  const ConfigValue newValue = parseOrText(valueText);
  ConfigValue document = ConfigValue::parse(documentText, nullptr, false);
  if (document.is_discarded()) document = ConfigValue::object();

  (void)configpath::parsePath(path, "/");
  const auto elements = configpath::parsePath(path, ".");
  (void)configpath::Get(document, path);
  const bool onePlace = elements.has_value() && leadsToOnePlace(document, *elements);
  const auto set = configpath::Set(document, path, newValue);
  if (!set || !onePlace) return 0;
  const auto got = configpath::Get(document, path);
  // Compared as written: nlohmann compares and writes by recursion, which a
  // deep value would take past the stack's end.
  const auto written = [](const ConfigValue& value) {
    return base::json::Encode(plugin::copyValue<base::json::Value>(value));
  };
  fuzz::require(got.has_value() && written(*got) == written(newValue), "a value set at one place is got back",
                got.has_value() ? written(*got) : got.error().text());
  return 0;
}
