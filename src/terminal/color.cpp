/*
 * Decides whether text is coloured, wraps it in escape sequences and strips them again.
 * InitColorSupport fills the globals that ColorsEnabled weighs, and ApplyColorDecision stores the
 * outcome as a function pointer, colorize or passThrough. The named colour functions reach that
 * pointer through ColorizeBold, so a change to the globals shows only after ApplyColorDecision has
 * run again. Decolorize does not depend on the decision.
 */
#include "terminal/color.h"

#include <string>

#include "platform/platform.h"

namespace terminal {

bool OsSupportsColors = false;
bool TerminalSupportsColors = false;
std::string HostAskedForColors;
std::string UserAskedForColors;

namespace {

using Colorizer = std::string (*)(std::string_view message, Color color, int bold);

std::string colorize(std::string_view message, Color color, int bold) {
  return "\x1B[" + std::to_string(bold) + ";" + std::to_string(static_cast<unsigned>(color)) + "m" +
         std::string(message) + "\x1B[0m";
}

std::string passThrough(std::string_view message, Color, int) { return std::string(message); }

// Written only by ApplyColorDecision, at start-up before other threads exist.
Colorizer colorizer = passThrough;

size_t digitsAt(std::string_view text, size_t at) {
  size_t n = 0;
  while (at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9') ++n;
  return n;
}

// The length of the colour sequence at `at`, 0 when there is none. The
// sequences are those of the pattern \x1B\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K];
// a digit run is always followed by a non-digit, so reading it whole
// decides as the pattern's backtracking would.
size_t sequenceAt(std::string_view text, size_t at) {
  // substr shortens at the end of the text, so an ESC as the last byte compares unequal and is not
  // read past.
  if (text.substr(at, 2) != "\x1B[") return 0;
  size_t end = at + 2;
  const size_t first = digitsAt(text, end);
  if (first > 2) return 0;
  end += first;
  if (first > 0 && end < text.size() && text[end] == ';') {
    const size_t second = digitsAt(text, end + 1);
    // A semicolon needs one or two digits after it: ESC[1;m and ESC[1;234m stay in the text.
    if (second == 0 || second > 2) return 0;
    end += 1 + second;
  }
  if (end >= text.size() || std::string_view("m|K").find(text[end]) == std::string_view::npos) return 0;
  // For ESC[1;32m at 0, end has reached 6, the m, and the length is 7.
  return end + 1 - at;
}

}  // namespace

bool ColorsEnabled() {
  const std::string& env = HostAskedForColors;
  const std::string& user = UserAskedForColors;
  // The host's setting outranks the user's: its "false" wins over the user's "true", and its
  // "true" over the user's "false". Other values, such as "True", express no preference, which
  // leaves the choice to the two console facts.
  const bool userDisabled = env == "false" || (user == "false" && env != "true");
  const bool userEnabled = user == "true" || env == "true";
  return !userDisabled && (userEnabled || (TerminalSupportsColors && OsSupportsColors));
}

void ApplyColorDecision() { colorizer = ColorsEnabled() ? colorize : passThrough; }

void InitColorSupport(std::string hostAskedForColors) {
  HostAskedForColors = std::move(hostAskedForColors);
  OsSupportsColors = platform::osSupportsColors();
  TerminalSupportsColors = platform::isTerminal(1);
  ApplyColorDecision();
}

std::string ColorizeBold(std::string_view message, Color color) { return colorizer(message, color, 1); }

std::string HeaderColor(std::string_view message) { return ColorizeBold(message, Color::White); }
std::string CommandColor(std::string_view message) { return ColorizeBold(message, Color::Yellow); }
std::string FailureColor(std::string_view message) { return ColorizeBold(message, Color::Red); }
std::string SuccessColor(std::string_view message) { return ColorizeBold(message, Color::Green); }
std::string EntityNameColor(std::string_view message) { return ColorizeBold(message, Color::Cyan); }
std::string PromptColor(std::string_view message) { return ColorizeBold(message, Color::Cyan); }
std::string TableContentHeaderColor(std::string_view message) {
  return ColorizeBold(message, Color::Cyan);
}
std::string WarningColor(std::string_view message) { return ColorizeBold(message, Color::Magenta); }

std::string Decolorize(std::string_view message) {
  std::string plain;
  plain.reserve(message.size());
  for (size_t i = 0; i < message.size();) {
    if (const size_t length = sequenceAt(message, i)) {
      i += length;
    } else {
      // Passing on a single byte lets a sequence right behind a rejected ESC still be found: ESC
      // ESC[mX becomes ESC X.
      plain += message[i++];
    }
  }
  return plain;
}

}  // namespace terminal
