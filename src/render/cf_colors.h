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
// Named by their colour: the terminal library has role names of its own
// (terminal::SuccessColor and so on) under its own switch.
std::string BoldRed(std::string_view message);      // 31: failed, rolling back
std::string BoldGreen(std::string_view message);    // 32: complete
std::string BoldMagenta(std::string_view message);  // 35: paused, rolled back, long past
std::string BoldCyan(std::string_view message);     // 36: labels

}  // namespace render::cf
