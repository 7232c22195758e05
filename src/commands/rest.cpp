#include "commands/rest.h"

#include <algorithm>
#include <array>

#include "base/format.h"
#include "base/quote.h"
#include "base/secrets.h"
#include "base/strings.h"
#include "base/url.h"
#include "base/utf8.h"
#include "i18n/i18n.h"
#include "model/deployment.h"
#include "service/client.h"
#include "service/dump.h"
#include "trace/global_logger.h"

namespace commands {
namespace {

constexpr std::string_view kLoginHint = "May need to perform 'cf login'";

// An answer that is no error record (a proxy's HTML page, say) is quoted
// only this far in the error.
constexpr size_t kQuotedBodyBytes = 4096;

constexpr std::array<std::string_view, 6> kHeadersLeftOutOfErrors = {
    "Content-Type", "Date", "Connection", "X-Client-Ip", "X-Global-Transaction-Id", "X-Cf-Requestid"};

// The text for inside single quotes of a shell word: each quote closes the
// quoted part, comes as an escaped quote and opens a new quoted part.
std::string insideSingleQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out;
}

// Bytes that no POSIX shell reads as anything but themselves in a word
// that is not the first (`~` is left out: bash expands it after "=").
bool plainInShellWord(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_./:@%+=,").find(c) != std::string_view::npos;
}

// The space GUID travels as one path segment, whatever it holds.
std::string requestUrl(std::string_view endpoint, std::string_view spaceGuid, std::string_view path) {
  if (spaceGuid.empty()) return base::Sprintf("%s/v1%s", {endpoint, path});
  return base::Sprintf("%s/v1/%s%s", {endpoint, base::PathEscape(spaceGuid), path});
}

void traceDump(CommandTask& cmd, const base::Result<std::string>& dump) {
  if (dump) {
    cmd.debugBytes(*dump);
  } else {
    cmd.debugBytes("", &dump.error());
  }
}

void traceRequest(CommandTask& cmd, const service::Request& request, std::string_view dataPart) {
  const service::Request hidden = sanitize(request);
  cmd.debug(base::Sprintf("curl -s -L -X %s %s %s %s", {request.method, getHeadersForCurl(hidden), dataPart,
                                                        shellWord(base::withPasswordHidden(request.url))}));
  cmd.RenderMessageWithTime("REQUEST");
  traceDump(cmd, service::DumpRequestOut(hidden, true));
}

// The answer as a terminal may show it: the service's status text,
// headers and body made safe, the dump's own line ends kept.
service::Response shownOnTerminal(const service::Response& response) {
  service::Response shown;
  shown.statusCode = response.statusCode;
  shown.status = base::terminalSafe(response.status);
  shown.proto = base::terminalSafe(response.proto);
  for (const auto& field : response.header.fields()) {
    for (const auto& value : field.values) shown.header.Add(base::terminalSafe(field.name), base::terminalSafe(value));
  }
  shown.body = base::terminalSafe(response.body);
  return shown;
}

// The dump copies the whole body, which for a long list costs more than
// reading it; a discarding logger would not look at it.
void traceResponse(CommandTask& cmd, const service::Response& response) {
  const auto logger = trace::Logger.get();
  if (std::dynamic_pointer_cast<trace::NullLogger>(logger)) return;
  cmd.RenderMessageWithTime("RESPONSE");
  if (logger->keepsBytesAsReceived()) {
    cmd.debugBytes(service::DumpResponse(response, true));
  } else {
    cmd.debugBytes(service::DumpResponse(shownOnTerminal(response), true));
  }
}

// A token that the cut would split is hidden here: the writers' filter
// would see only its first part.
std::string quotedBody(std::string_view body) {
  const std::string_view quoted = base::utf8::prefix(body, kQuotedBodyBytes);
  if (quoted.size() == body.size()) return std::string(body);
  const size_t cut = base::cutOutsideSecrets(body, quoted.size());
  if (cut == quoted.size()) return std::string(quoted) + "...";
  return std::string(body.substr(0, cut)).append(base::kHiddenValue).append("...");
}

// The error of an answer with a failure status: the service's own message
// when the body is its error record, a description of the answer otherwise.
base::Error failureError(std::string_view endpoint, const service::Response& response) {
  model::UpdateServerError record;
  if (base::json::Decode(response.body, record)) {
    std::string message = base::terminalSafe(record.Message);
    if (response.statusCode == 401) message += "\n" + std::string(kLoginHint);
    return base::Error(message);
  }
  const i18n::Values values = {{"EndPoint", base::withPasswordHidden(endpoint)},
                                {"StatusCode", std::to_string(response.statusCode)},
                                {"Body", base::terminalSafe(quotedBody(response.body))},
                                {"Headers", base::terminalSafe(renderMeaningfulHeaders(response.header))}};
  return base::Error(i18n::T("Unexpected response using service endpoint ({{.EndPoint}}), error code = {{.StatusCode}}, message = {{.Body}} (headers = {{.Headers}})", values));
}

}  // namespace

base::Ending requestFailure(std::string_view prefix, std::string_view error) {
  return base::Ending(1, std::string(prefix) + " " + std::string(error) + "\n");
}

std::optional<std::string> newRequestBody(const std::optional<std::string>& data) { return data; }

std::string shellWord(std::string_view text) {
  if (std::ranges::all_of(text, plainInShellWord)) return std::string(text);
  return "'" + insideSingleQuotes(text) + "'";
}

service::Request sanitize(const service::Request& req) {
  if (!req.header.Has("Authorization")) return req;
  service::Request copy{req.method, req.url, req.header, std::nullopt};
  copy.header.Set("Authorization", base::kHiddenValue);
  return copy;
}

std::string getHeadersForCurl(const service::Request& req) {
  std::vector<std::string> pieces;
  for (const auto& field : req.header.fields()) {
    for (const auto& value : field.values) {
      pieces.push_back(base::Sprintf("-H '%s: %s'", {insideSingleQuotes(field.name), insideSingleQuotes(value)}));
    }
  }
  return base::join(pieces, " ");
}

std::string renderMeaningfulHeaders(const service::Header& h) {
  std::vector<std::string> pieces;
  for (const auto& field : h.fields()) {
    if (std::ranges::find(kHeadersLeftOutOfErrors, field.name) != kHeadersLeftOutOfErrors.end()) continue;
    pieces.push_back(base::Sprintf("%s: %s", {field.name, base::join(field.values, ", ")}));
  }
  return base::join(pieces, "; ");
}

RequestResult readAnswer(std::string_view endpoint, service::Response answer) {
  if (answer.bodyError) {
    return {std::nullopt, base::Error(i18n::T("Error reading response body: {{.Err}}",
                                              {{"Err", base::terminalSafe(answer.bodyError->text())}}))};
  }
  if (answer.statusCode >= 400) {
    base::Error error = failureError(endpoint, answer);
    return {std::move(answer), std::move(error)};
  }
  return {std::move(answer), std::nullopt};
}

OrEnding<RequestResult> CommandTask::doRequest(const Session& session, std::string_view action, std::string_view path,
                                            const ResponseDecoder& response, const std::optional<std::string>& data,
                                            service::BodyReader* reader) {
  const std::string& endpoint = session.serviceEndpoint;
  const std::string url = requestUrl(endpoint, session.spaceGuid, path);
  auto request = service::NewRequest(action, url, newRequestBody(data));
  if (!request) {
    const std::string error = base::hidePasswordOf(request.error().text(), url);
    return std::unexpected(requestFailure("Error creating request:", error));
  }
  request->header.Add("Accept", "application/json");
  request->header.Add("Authorization", env_.accessToken);
  if (!session.locale.empty()) request->header.Add("Accept-Language", session.locale.substr(0, 2));
  std::string dataPart;
  if (data) {
    request->header.Add("Content-type", "application/json");
    dataPart = base::Sprintf("--data '%s'", {insideSingleQuotes(*data)});
  }
  traceRequest(*this, *request, dataPart);

  auto answer = service::Do(*request, service::kMaxBodyBytes, reader);
  if (!answer) return RequestResult{std::nullopt, base::Error(base::terminalSafe(answer.error().text()))};
  traceResponse(*this, *answer);
  RequestResult result = readAnswer(endpoint, std::move(*answer));
  if (result.error || !response) return result;
  if (auto decoded = response(result.response->body); !decoded) {
    return std::unexpected(
        requestFailure("Error umarshalling response body:", base::terminalSafe(decoded.error().text())));
  }
  return result;
}

}  // namespace commands
