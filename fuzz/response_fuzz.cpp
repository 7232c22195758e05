// An answer of the service once the transport has handed it on, read and
// shown as the plugin reads and shows it. Input:
//   the first line: the status code, or "!" and the error of a body that
//     broke off;
//   header lines "Name: value" up to an empty line;
//   the body.
// "@T" stands for the user's access token and "@B" for "bearer <token>", so
// that answers echoing the token are reached, and "@K" for a kilobyte of
// filler, so that a short input reaches the 4 KiB an error quotes of a body.
// Properties: the error texts and the views of the records hold nothing
// that drives a terminal, and what the writers let out holds no piece of
// 16 bytes of the token, wherever the answer put it and wherever a cut
// falls (unless the input spells such a piece out itself).

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/quote.h"
#include "base/secrets.h"
#include "commands/command_task.h"
#include "commands/rest.h"
#include "commands/views.h"
#include "fuzz_support.h"
#include "model/deployment.h"
#include "terminal/ui.h"

namespace {

constexpr std::string_view kToken = "eyJhbGciOiJIUzI1NiJ9.c29ydmFuZQ.Zm4fRXr1";

static_assert(kToken.size() >= base::kMinHiddenTokenBytes, "a token the writers hide");

constexpr size_t kKilobyte = 1024;

std::string withToken(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "@T") {
      out += kToken;
      ++i;
    } else if (text.substr(i, 2) == "@B") {
      out += "bearer ";
      out += kToken;
      ++i;
    } else if (text.substr(i, 2) == "@K") {
      out.append(kKilobyte, 'x');
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Whether `text` holds a piece of the token `length` bytes long.
bool holdsTokenPiece(std::string_view text, size_t length) {
  for (size_t at = 0; at + length <= kToken.size(); ++at) {
    if (text.find(kToken.substr(at, length)) != std::string_view::npos) return true;
  }
  return false;
}

service::Response answerOf(std::string_view input) {
  service::Response answer;
  auto [statusLine, rest] = fuzz::cut(input, '\n');
  if (statusLine.starts_with('!')) {
    answer.statusCode = 200;
    answer.bodyError = base::Error(std::string(statusLine.substr(1)));
  } else {
    std::from_chars(statusLine.data(), statusLine.data() + statusLine.size(), answer.statusCode);
  }
  answer.status = std::string(statusLine);
  answer.proto = "HTTP/1.1";
  while (!rest.empty()) {
    auto [line, after] = fuzz::cut(rest, '\n');
    rest = after;
    if (line.empty()) break;
    auto [name, value] = fuzz::cut(line, ':');
    answer.header.Add(name, value);
  }
  answer.body = rest;
  return answer;
}

// What reaches the user: safe for the terminal, and with the token hidden
// by the writers. An input that writes 8 bytes of the token itself could
// make up a piece of 16 with the text around it.
void requireShownSafely(const std::string& text, const char* what, bool spellsTokenPieces) {
  fuzz::require(base::terminalSafe(text) == text, what, text);
  if (spellsTokenPieces) return;
  fuzz::require(!holdsTokenPiece(base::hideSecrets(text), base::kMinHiddenTokenBytes),
                "no piece of the token of 16 bytes comes out", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    base::hideAccessToken("bearer " + std::string(kToken));
    return true;
  }();
  (void)registered;

  const std::string_view input = fuzz::asText(data, size);
  const bool spellsTokenPieces = holdsTokenPiece(input, 8);
  service::Response answer = answerOf(withToken(input));
  const std::string body = answer.body.str();
  const commands::RequestResult result = commands::readAnswer("https://sorvane.example.com", std::move(answer));
  if (result.error) {
    requireShownSafely(result.error->text(), "an error text holds nothing that drives a terminal", spellsTokenPieces);
    return 0;
  }

  std::istringstream in;
  std::ostringstream out;
  const auto ui = terminal::NewUI(in, out);
  commands::CommandTask cmd{commands::CommandEnv{.ui = ui.get()}};
  model::Deployment deployment;
  if (base::json::Decode(std::string_view(body), deployment)) commands::DumpDeployment2(cmd, deployment);
  model::UpdateServerInfo info;
  if (base::json::Decode(std::string_view(body), info)) commands::RenderServiceInfo(cmd, commands::Session{}, info);
  requireShownSafely(out.str(), "a view holds nothing that drives a terminal", spellsTokenPieces);
  return 0;
}
