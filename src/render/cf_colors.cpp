/*
 * Wraps text in bold colour sequences, or returns it as it is, depending on one switch for the
 * whole process. InitColors sets the switch and the four colour functions share one helper that
 * reads it.
 */
#include "render/cf_colors.h"

#include <string>

#include "platform/platform.h"
#include "terminal/color.h"

namespace render::cf {
namespace {

// Written only by InitColors, at start-up before other threads exist.
bool colorsOn = false;

// The enum's number goes straight into the sequence, so Color's values must be the terminal codes:
// Red is 31 and gives ESC[1;31m.
std::string colorizeBold(std::string_view message, terminal::Color color) {
  if (!colorsOn) return std::string(message);
  return "\x1B[1;" + std::to_string(static_cast<unsigned>(color)) + "m" + std::string(message) +
         "\x1B[0m";
}

}  // namespace

void InitColors() {
  const std::string asked = platform::getEnv("CF_COLOR");
  if (asked == "false") {
    colorsOn = false;
  } else if (asked == "true") {
    colorsOn = true;
  } else {
    // Descriptor 1 is standard output. Any value but the exact lower-case words ends up here,
    // "TRUE" included.
    colorsOn = platform::isTerminal(1) && platform::osSupportsColors();
  }
}

bool ColorsEnabled() { return colorsOn; }

std::string BoldRed(std::string_view message) {
  return colorizeBold(message, terminal::Color::Red);
}
std::string BoldGreen(std::string_view message) {
  return colorizeBold(message, terminal::Color::Green);
}
std::string BoldMagenta(std::string_view message) {
  return colorizeBold(message, terminal::Color::Magenta);
}
std::string BoldCyan(std::string_view message) {
  return colorizeBold(message, terminal::Color::Cyan);
}

}  // namespace render::cf
