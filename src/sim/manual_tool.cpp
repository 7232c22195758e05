// Build-time helper: writes the manual page of sorvane-sim from the flag
// table its usage is made from. A flag that parseOptions takes but the
// table leaves out stops the build.
//
//   sorvane-sim-manual VERSION OUTPUT

#include <fstream>
#include <string>

#include "base/strings.h"
#include "manual/page.h"
#include "platform/standard_streams.h"
#include "sim/options.h"

namespace {

using manual::bold;
using manual::Entry;
using manual::italic;
using manual::Paragraph;
using manual::roman;
using manual::syntax;

// -h and --help print the usage, which therefore does not list them.
constexpr sim::FlagHelp kHelp{"-h, --help", "print the flags and exit"};

// The usage's lines break one sentence; the page fills them again.
manual::Entry entry(const sim::FlagHelp& flag) {
  // The description of --abort-seconds, "..., 0 to\n86400 (default 2)", becomes "..., 0 to 86400
  // (default 2)": the space in the join replaces the newline, so the words on either side of it
  // stay apart.
  const auto parts = base::split(flag.text, "\n");
  return Entry{syntax(flag.flags), {roman(base::join(parts, " "))}};
}

manual::Section options() {
  manual::Section section{"OPTIONS", {Paragraph{{roman("A flag takes its value after \"=\" or as the next word.")}}}};
  // Entries keep the order of the flag table, so the page and the usage list the flags alike.
  for (const auto& flag : sim::flagHelp()) section.blocks.emplace_back(entry(flag));
  section.blocks.emplace_back(entry(kHelp));
  return section;
}

manual::Page simPage(const std::string& version) {
  return {"sorvane-sim",
          1,
          "sorvane " + version,
          "User Commands",
          "in-memory stand-in for the Sorvane service",
          {{"SYNOPSIS", {Paragraph{{bold("sorvane-sim").add(roman(" [")).add(italic("flags")).add(roman("]"))}}}},
           {"DESCRIPTION",
            {Paragraph{{bold("sorvane-sim").add(roman(" serves the Sorvane service's routes from memory, on "
                                                      "127.0.0.1, for rehearsing the sorvane plugin offline:")),
                        roman("deployments move through their phases on a clock that can run faster than real "
                              "time, and failures can be staged through fault rules and the /admin/ routes."),
                        roman("A web page at /ui/ shows the deployments live; the info call reports its address "
                              "unless told otherwise."),
                        roman("It prints the address it listens on and the page's, logs each request on its "
                              "standard error, and stops on SIGINT or SIGTERM.")}}}},
           options(),
           {"EXIT STATUS",
            {Paragraph{{roman("0 when stopped, and after --help; 2 when its flags cannot be taken or it cannot "
                              "start serving.")}}}},
           {"SEE ALSO",
            {Paragraph{{bold("sorvane").add(roman("(1), ")).add(bold("sorvane-host")).add(roman("(1)"))}}}}}};
}

// The first flag name the table leaves out, if any.
std::string unlisted() {
  // A space on both sides of every entry lets a name be matched as a whole word, the first and
  // last entries included. An entry may hold two flags: in "--cert=PATH --key=PATH" the space
  // between them is what makes " --key=" match.
  std::string listed = " " + std::string(kHelp.flags) + " ";
  for (const auto& flag : sim::flagHelp()) listed += std::string(flag.flags) + " ";
  for (const auto& name : sim::flagNames()) {
    // A flag is followed by a space when it takes no value, as in "--quiet", and by "=" when it
    // takes one. Searching for the bare name would let "--token-file=PATH" hide a missing
    // "--token".
    const bool found = listed.find(" --" + name + " ") != std::string::npos ||
                       listed.find(" --" + name + "=") != std::string::npos;
    if (!found) return name;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    (void)platform::standardError().Write("usage: sorvane-sim-manual VERSION OUTPUT\n");
    return 2;
  }
  // The check runs before the output is opened, so a table with a gap leaves an earlier page
  // untouched.
  if (const auto name = unlisted(); !name.empty()) {
    (void)platform::standardError().Write("sorvane-sim-manual: --" + name + " is missing from sim::flagHelp()\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << manual::renderRoff(simPage(argv[1]));
  // Closing flushes what is still buffered, so the test below also sees a write that fails only at
  // the end. A file that could not be opened leaves the stream failed too, and one test covers
  // both.
  out.close();
  if (!out) {
    (void)platform::standardError().Write("sorvane-sim-manual: cannot write " + std::string(argv[2]) + "\n");
    return 1;
  }
  return 0;
}
