/*
 * Turns a plugin's metadata into a manual page by filling the page model, without writing any roff
 * itself. pluginPage settles the namespace word first, since the synopsis, the description and the
 * choice of commands all depend on it, and then puts the sections in their printed order. Command
 * texts come from the metadata, while exit codes, environment variables, files and related pages
 * are fixed wording that has to be kept in step by hand.
 */
#include "manual/plugin_page.h"

#include <string>

#include "base/strings.h"

namespace manual {
namespace {

// The catalog's texts are laid out for the host's help: continuation
// lines start indented under its description column.
std::vector<Text> lines(std::string_view text, Text (*font)(std::string_view)) {
  std::vector<Text> result;
  // Each non-blank line becomes one Text in the font function passed in: roman for prose, syntax
  // for usage lines. Blank lines are dropped, so they cannot separate paragraphs.
  for (const auto& line : base::split(text, "\n")) {
    const auto trimmed = base::trimSpace(line);
    if (!trimmed.empty()) result.push_back(font(trimmed));
  }
  return result;
}

// An option's description: a line that goes on with the sentence before it
// (which ends in neither ".", ":" nor ")") joins it.
std::vector<Text> description(std::string_view text) {
  std::vector<std::string> joined;
  for (const auto& line : base::split(text, "\n")) {
    const std::string trimmed(base::trimSpace(line));
    if (trimmed.empty()) continue;
    // back() on the joined text is valid because blank lines were skipped above. For "The time,",
    // "in minutes.", "(If not specified, 5m.)" the comma lets the second line join the first,
    // giving "The time, in minutes."; the full stop then starts a new line for the third.
    if (!joined.empty() && std::string_view(".:)").find(joined.back().back()) == std::string_view::npos) {
      joined.back() += " " + trimmed;
    } else {
      joined.push_back(trimmed);
    }
  }
  std::vector<Text> result;
  for (const auto& line : joined) result.push_back(roman(line));
  return result;
}

// Only the first namespace counts; a plugin that declares none is addressed by its own name. The
// result is also what commands() compares each command's Namespace with.
std::string namespaceName(const plugin::PluginMetadata& metadata) {
  return metadata.Namespaces.empty() ? metadata.Name : metadata.Namespaces.front().Name;
}

// Two paragraphs rather than two lines of one, because the lines of a paragraph are filled
// together.
Section synopsis(const std::string& ns) {
  return {"SYNOPSIS",
          {Paragraph{{syntax("corvala " + ns + " COMMAND [ARGS...] [OPTIONS...]")}},
           Paragraph{{syntax("corvala help " + ns)}}}};
}

// Differs from the overload above, which formats an option's text. The list items of the first
// paragraph are pieces of running text, so a sentence may go on from one to the next; the version
// sentence is a paragraph of its own.
Section description(const plugin::PluginMetadata& metadata, const std::string& ns) {
  return {"DESCRIPTION",
          {Paragraph{{bold(metadata.Name).add(roman(" is a plugin of the ")).add(bold("corvala")),
                      roman("CLI. It drives staged (\"red/black\") deployments in a Cloud Foundry space"),
                      roman("through the Sorvane service. The host starts it once per command:"),
                      syntax("corvala " + ns + " COMMAND").add(roman(" runs one of the commands below, and")),
                      syntax("corvala help " + ns).add(roman(" lists them."))}},
           Paragraph{{roman("This is version " + metadata.Version.String() + " of the plugin; it needs version " +
                            metadata.MinCliVersion.String() + " or later of the host.")}}}};
}

// Appends the blocks of one command in reading order: heading with the alias if there is one,
// description, usage, options. Usage lines lose their indentation in lines(), as a Literal is
// indented when rendered.
void addCommand(Section& section, const plugin::Command& command) {
  section.blocks.emplace_back(Subheading{command.Alias.empty() ? command.Name : command.Name + ", " + command.Alias});
  section.blocks.emplace_back(Paragraph{lines(command.Description, roman)});
  section.blocks.emplace_back(Literal{lines(command.Usage, syntax)});
  // Leaves before the "Options:" line, which would otherwise introduce an empty list.
  if (command.Flags.empty()) return;
  section.blocks.emplace_back(Paragraph{{roman("Options:")}});
  for (const auto& flag : command.Flags) {
    section.blocks.emplace_back(Entry{syntax(flag.Name), description(flag.Description)});
  }
}

Section commands(const plugin::PluginMetadata& metadata, const std::string& ns) {
  Section section{"COMMANDS", {}};
  for (const auto& command : metadata.Commands) {
    // Commands of other namespaces are left out; the rest keep the order of the metadata.
    if (command.Namespace == ns) addCommand(section, command);
  }
  return section;
}

Section exitStatus() {
  return {"EXIT STATUS",
          {Entry{bold("0"), {roman("The command succeeded.")}},
           Entry{bold("1"), {roman("Any other failure, a time-out or a missing target space among them.")}},
           Entry{bold("2"),
                 {roman("No API endpoint is set, nobody is logged in, or the Cloud Foundry configuration "
                        "cannot be read.")}}}};
}

Section environment() {
  return {"ENVIRONMENT",
          {Entry{bold("CV_SORVANE_ENDPOINT"),
                 {roman("The address of the Sorvane service (scheme://host:port), instead of the one derived "
                        "from the API endpoint of the session; the -service-endpoint option comes before it.")}},
           Entry{bold("CORVALA_TRACE"),
                 {roman("true, or a file name: every REST exchange is traced as an equivalent curl command "
                        "line, with the access token hidden.")}},
           Entry{bold("CF_HOME"),
                 {roman("The directory whose .cf/config.json holds the Cloud Foundry session, instead of the "
                        "home directory.")}},
           Entry{bold("LANG"),
                 {roman("With the locale of the Cloud Foundry configuration, chooses English or French "
                        "messages.")}}}};
}

Section files() {
  return {"FILES",
          {Entry{italic("~/.cf/config.json"),
                 {roman("The Cloud Foundry session: log in and target a space with the Cloud Foundry CLI "
                        "first.")}}}};
}

Section seeAlso() {
  return {"SEE ALSO",
          {Paragraph{{bold("sorvane-host").add(roman("(1), ")).add(bold("sorvane-sim")).add(roman("(1)"))}}}};
}

}  // namespace

Page pluginPage(const plugin::PluginMetadata& metadata, std::string_view version) {
  const std::string ns = namespaceName(metadata);
  const std::string summary = metadata.Namespaces.empty() ? std::string("staged deployments")
                                                          : metadata.Namespaces.front().Description;
  // Filled by position, so the values must follow the member order of Page: name, section, source,
  // manual, summary, sections. The version parameter reaches only the footer; the DESCRIPTION text
  // takes its version from the metadata.
  return {metadata.Name,
          1,
          "sorvane " + std::string(version),
          "User Commands",
          summary + ", a plugin of the corvala CLI",
          {synopsis(ns), description(metadata, ns), commands(metadata, ns), exitStatus(), environment(), files(),
           seeAlso()}};
}

}  // namespace manual
