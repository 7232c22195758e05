/*
 * Writes through std::cout, so a replaced stream buffer receives the text.
 */
#include "commands/straight_output.h"

#include <iostream>

namespace commands {

void writeStraightToStdout(std::string_view text) { std::cout << text << std::flush; }

}  // namespace commands
