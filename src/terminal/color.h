#pragma once
// Console colours: the colour scheme, the once-taken decision whether
// output is coloured, and the removal of colour sequences.

#include <string>
#include <string_view>

namespace terminal {

// An ANSI (ECMA-48 SGR) foreground colour code.
enum class Color : unsigned {
  Red = 31,
  Green = 32,
  Yellow = 33,
  Magenta = 35,
  Cyan = 36,
  White = 38,
};

// Start-up state. InitColorSupport fills the first two from the platform
// and the third from the host's setting (CORVALA_COLOR);
// UserAskedForColors ("true", "false" or empty) is left to configuration.
extern bool OsSupportsColors;
extern bool TerminalSupportsColors;
extern std::string HostAskedForColors;
extern std::string UserAskedForColors;

// Whether output should be coloured, from HostAskedForColors,
// UserAskedForColors and the two console facts above. Exact, case-sensitive
// comparisons.
bool ColorsEnabled();

// Installs the colouring that ColorsEnabled() asks for now; every colour
// function follows it until the next call.
void ApplyColorDecision();

// Start-up: keeps the host's colour setting, reads the console facts (is
// standard output a terminal, does the system interpret colour sequences),
// then ApplyColorDecision(). Called first thing in main; until then colours
// are off.
void InitColorSupport(std::string hostAskedForColors);

// ESC[1;<color>m text ESC[0m with colours on; the text unchanged otherwise.
std::string ColorizeBold(std::string_view message, Color color);

std::string HeaderColor(std::string_view message);
std::string CommandColor(std::string_view message);
std::string FailureColor(std::string_view message);
std::string SuccessColor(std::string_view message);
std::string EntityNameColor(std::string_view message);
std::string PromptColor(std::string_view message);
std::string TableContentHeaderColor(std::string_view message);
std::string WarningColor(std::string_view message);

// Removes every sequence ESC [ n m, ESC [ n;n m (one or two digits each,
// both optional) and the same ending in K or "|".
std::string Decolorize(std::string_view message);

}  // namespace terminal
