// The plugin executable. The host starts it once with "SendMetadata" to
// learn its commands, then once per command a user types.

#include <iostream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/process.h"
#include "commands/catalog.h"
#include "i18n/i18n.h"
#include "terminal/color.h"

int main(int argc, char** argv) {
  terminal::InitColorSupport();
  i18n::init();

  std::vector<std::string> args(argv, argv + argc);
  if (args.size() == 2 && args[1] == "SendMetadata") {
    std::cout << base::json::Encode(commands::catalogMetadata());
    base::exitProcess(0);
  }
  std::cout << "Unexpected subcommand, try --help to see subcommands" << std::endl;
  base::exitProcess(1);
}
