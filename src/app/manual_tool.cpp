// Build-time helper: writes the manual page of the plugin, from the
// catalog it sends the host, or of the stand-in host, from the table its
// usage is made from, so that neither page can say other than the program.
//
//   sorvane-manual sorvane|sorvane-host VERSION OUTPUT

#include <fstream>
#include <optional>
#include <string>

#include "app/host_usage.h"
#include "commands/command_catalog.h"
#include "manual/page.h"
#include "manual/plugin_page.h"
#include "platform/standard_streams.h"

namespace {

using manual::bold;
using manual::Entry;
using manual::Paragraph;
using manual::roman;
using manual::syntax;

// page picks a page by name, main renders it as roff and writes it to the output path. The
// plugin's page is built from its command catalog, while the host's is assembled here, partly from
// host::kForms and partly from fixed prose. This name selects the host's page on the command line
// and also stands before each form in it.
constexpr std::string_view kHostName = "sorvane-host";

manual::Section hostSynopsis() {
  manual::Section section{"SYNOPSIS", {}};
  for (const auto& form : host::kForms) {
    section.blocks.emplace_back(Paragraph{{syntax(std::string(kHostName) + " " + std::string(form.words))}});
  }
  return section;
}

// Pairs the same command text as the synopsis with its meaning.
manual::Section hostForms() {
  manual::Section section{"COMMANDS", {}};
  for (const auto& form : host::kForms) {
    section.blocks.emplace_back(
        Entry{syntax(std::string(kHostName) + " " + std::string(form.words)), {roman(form.meaning)}});
  }
  return section;
}

// Only the synopsis and the commands follow the table. The description, environment and exit
// status are written by hand and must be kept in step with the host's code.
manual::Page hostPage(const std::string& version) {
  return {std::string(kHostName),
          1,
          "sorvane " + version,
          "User Commands",
          "stand-in for the corvala CLI that starts the sorvane plugin",
          {hostSynopsis(),
           {"DESCRIPTION",
            {Paragraph{{bold(kHostName).add(roman(" is a small stand-in for the ")).add(bold("corvala")),
                        roman("CLI, for trying the sorvane plugin without it: it starts the plugin the way the host "
                              "does, shows the plugin's help from its metadata and sends it the uninstall notice."),
                        roman("It starts the sorvane program in its own directory, or the one that " +
                              std::string(host::kPluginPathVariable) + " names."),
                        roman("In the build tree it keeps the name corvala.")}}}},
           hostForms(),
           {"ENVIRONMENT",
            {Entry{bold(host::kPluginPathVariable),
                   {roman("The plugin program to start instead of the sorvane beside the host.")}}}},
           {"EXIT STATUS",
            {Paragraph{{roman("The plugin's exit status for a command; 1 when the plugin cannot be started, when its "
                              "metadata cannot be read, and for any other words.")}}}},
           {"SEE ALSO",
            {Paragraph{{bold("sorvane").add(roman("(1), ")).add(bold("sorvane-sim")).add(roman("(1)"))}}}}}};
}

// An unknown name gives nothing, which main turns into the usage message.
std::optional<manual::Page> page(const std::string& name, const std::string& version) {
  if (name == "sorvane") return manual::pluginPage(commands::catalogMetadata(), version);
  if (name == kHostName) return hostPage(version);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv is read only when all three words are there. The name is
  // settled before the output is opened, so a mistyped one leaves an existing file untouched.
  const auto chosen = argc == 4 ? page(argv[1], argv[2]) : std::nullopt;
  if (!chosen) {
    (void)platform::standardError().Write("usage: sorvane-manual sorvane|sorvane-host VERSION OUTPUT\n");
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << manual::renderRoff(*chosen);
  // Closing flushes what is still buffered and records a failure in the stream. The test below
  // therefore covers opening, writing and flushing; left to the destructor, a failed flush would
  // go unnoticed and the build would see status 0.
  out.close();
  if (!out) {
    (void)platform::standardError().Write("sorvane-manual: cannot write " + std::string(argv[3]) + "\n");
    return 1;
  }
  return 0;
}
