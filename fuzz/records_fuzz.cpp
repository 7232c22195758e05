// The records read from the service's answers. The first byte picks the
// reader, the rest is the body:
//   'D' a Deployment, 'L' the deployment list as the plugin reads it,
//   'I' UpdateServerInfo, 'E' the error record UpdateServerError;
// any other byte picks one of them by its value.
// Whatever decodes must encode, decode again without error and encode to
// the same text; a body with a syntax error leaves the record untouched.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "model/deployment.h"

// The list answer is read member by member by file-local helpers; they are
// fuzzed as the plugin compiles them.
#include "commands/lookup.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

template <class Record>
void requireStableEncoding(const Record& record) {
  const std::string first = base::json::Encode(record);
  Record again;
  const auto decoded = base::json::Decode(std::string_view(first), again);
  fuzz::require(decoded.has_value(), "an encoded record decodes without error", first);
  const std::string second = base::json::Encode(again);
  fuzz::require(first == second, "decode(encode(record)) encodes the same", first + "\n" + second);
}

template <class Record>
void fuzzRecord(std::string_view body) {
  Record record;
  const auto decoded = base::json::Decode(body, record);
  if (!base::json::CheckValid(body)) {
    fuzz::require(!decoded.has_value(), "a syntax error is reported");
    fuzz::require(base::json::Encode(record) == base::json::Encode(Record{}),
                  "a syntax error leaves the record untouched");
    return;
  }
  requireStableEncoding(record);
}

void fuzzList(std::string_view body) {
  base::json::Object members;
  if (!commands::decodeInto(members)(body)) return;
  for (const auto& member : members) requireStableEncoding(commands::summaryFrom(member.second));
}

// The reader named by the first byte.
enum class Reader { Deployment, List, Info, Error };

Reader readerOf(uint8_t selector) {
  switch (selector) {
    case 'D': return Reader::Deployment;
    case 'L': return Reader::List;
    case 'I': return Reader::Info;
    case 'E': return Reader::Error;
    default: return static_cast<Reader>(selector % 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view body = fuzz::asText(data + 1, size - 1);
  switch (readerOf(data[0])) {
    case Reader::Deployment: fuzzRecord<model::Deployment>(body); break;
    case Reader::List: fuzzList(body); break;
    case Reader::Info: fuzzRecord<model::UpdateServerInfo>(body); break;
    case Reader::Error: fuzzRecord<model::UpdateServerError>(body); break;
  }
  return 0;
}
