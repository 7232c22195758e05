#pragma once
// One exchange with the Sorvane service, as CommandTask::doRequest performs
// it, and the pieces it is built from. The access token never reaches the
// trace: requests are traced from a copy whose Authorization is hidden.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "commands/command_task.h"
#include "service/http.h"

namespace commands {

// On success the response and no error; on a failure status the response
// and an error; on a transport failure no response and an error.
struct RequestResult {
  std::optional<service::Response> response;
  std::optional<base::Error> error;
};

// The ending of a command whose request cannot be made or whose answer
// cannot be read: "<prefix> <error>" on standard output, outside the UI,
// and status 1.
base::Ending requestFailure(std::string_view prefix, std::string_view error);

// A decoder filling `record`, which must outlive the exchange.
template <class Record>
ResponseDecoder decodeInto(Record& record) {
  return [&record](std::string_view body) { return base::json::Decode(body, record); };
}

// The compact JSON of a request record, the body doRequest sends.
template <class Record>
OrEnding<std::string> requestBody(const Record& record) {
  try {
    return base::json::Encode(record);
  } catch (const std::exception& e) {
    return std::unexpected(requestFailure("Error marshalling data into JSON:", e.what()));
  }
}

// The body to send: nothing for nothing, otherwise the JSON text.
std::optional<std::string> newRequestBody(const std::optional<std::string>& data);

// `req` itself when it has no Authorization header; otherwise a copy with
// the same method, URL and headers, no body, and Authorization hidden.
service::Request sanitize(const service::Request& req);

// `text` as one word of a POSIX shell: as it is when every byte is a
// letter, a digit or one of "-_./:@%+=,", otherwise in single quotes, a
// quote inside written '\''. The traced curl line's URL is written so.
std::string shellWord(std::string_view text);

// "-H 'Name: value'" for every value of every header, joined by spaces; a
// single quote inside is written '\'' so that a shell reads the text back.
std::string getHeadersForCurl(const service::Request& req);

// What an answer that arrived from the service at `endpoint` means, before
// its body is decoded: the read error of a body that did not come whole, the
// error of a failure status (with the response), or the response alone.
RequestResult readAnswer(std::string_view endpoint, service::Response answer);

// "Name: v1, v2" for every header worth showing in an error, joined by
// "; ". Content-Type, Date, Connection and the request-tracking headers
// are left out.
std::string renderMeaningfulHeaders(const service::Header& h);

}  // namespace commands
