#pragma once
// The Cloud Foundry console colours: bold red, green, magenta and cyan, with
// a switch of their own (CF_COLOR), independent of the terminal library's.

#include <string>
#include <string_view>

namespace render::cf {

// Decides whether these colours are on: CF_COLOR "false" turns them off,
// "true" on; otherwise they are on only when standard output is a terminal
// that interprets colour sequences. Called once at start-up; until then
// colours are off. Calling again decides again.
void InitColors();

bool ColorsEnabled();

// ESC[1;<code>m text ESC[0m with colours on; the text unchanged otherwise.
std::string CrashedColor(std::string_view message);     // red, 31
std::string SuccessColor(std::string_view message);     // green, 32
std::string WarningColor(std::string_view message);     // magenta, 35
std::string EntityNameColor(std::string_view message);  // cyan, 36

}  // namespace render::cf
