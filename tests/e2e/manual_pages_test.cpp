// The manual pages the build writes say what the programs say: each
// command of the metadata the plugin sends the host, with its usage and
// its options; each flag the simulator takes; each form the host knows.
// And their roff keeps every character of that text literal.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/host_usage.h"
#include "base/strings.h"
#include "product.h"
#include "run_process.h"
#include "sim/options.h"
#include "testing/temp_dir.h"

namespace {

std::string page(const std::string& name) {
  std::ifstream in(std::string(SORVANE_MAN_DIR) + "/" + name + ".1", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text as the reader sees it: without font changes, escapes resolved
// (the pages write only ASCII).
std::string plain(const std::string& roff) {
  std::string out;
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] != '\\' || i + 1 == roff.size()) {
      out += roff[i];
      continue;
    }
    const char next = roff[++i];
    if (next == 'f') {
      ++i;  // \fB, \fI, \fR
    } else if (next == '(') {
      out += roff.compare(i + 1, 2, "dq") == 0 ? "\"" : "?";
      i += 2;
    } else if (next == 'e') {
      out += '\\';
    } else if (next != '&') {
      out += next;
    }
  }
  return out;
}

// The plain text of the page's .SS sections by their titles.
std::map<std::string, std::string> subsections(const std::string& text) {
  std::map<std::string, std::string> found;
  const auto parts = base::split(text, "\n.SS \"");
  for (size_t i = 1; i < parts.size(); ++i) {
    const auto quote = parts[i].find('"');
    found[parts[i].substr(0, quote)] = parts[i].substr(quote);
  }
  return found;
}

bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}

TEST(ManualPages, ThePluginPageHoldsEveryCommandOfItsMetadata) {
  testing_support::TempDir home;
  testing_support::ProcessOptions options;
  options.env = {{"HOME", home.str()}, {"LANG", std::nullopt}};
  const auto metadata = testing_support::runProcess({testing_support::productPath("sorvane"), "SendMetadata"}, options);
  ASSERT_EQ(metadata.status, 0) << metadata.err;
  const auto commands = nlohmann::json::parse(metadata.out).at("Commands");
  ASSERT_FALSE(commands.empty());

  const auto sections = subsections(plain(page("sorvane")));
  EXPECT_EQ(sections.size(), commands.size());
  for (const auto& command : commands) {
    const std::string name = command.at("Name");
    ASSERT_TRUE(sections.contains(name)) << name;
    const std::string& section = sections.at(name);
    EXPECT_TRUE(hasLine(section, std::string(base::trimSpace(command.at("Usage").get<std::string>())))) << name;
    for (const auto& flag : command.at("Flags")) {
      EXPECT_TRUE(hasLine(section, ".TP\n" + flag.at("Name").get<std::string>())) << name << " " << flag.at("Name");
    }
  }
}

TEST(ManualPages, TheSimulatorPageListsEveryFlag) {
  const std::string text = plain(page("sorvane-sim"));
  for (const auto& name : sim::flagNames()) {
    bool found = false;
    for (const char* after : {"=", ",", "\n", " "}) found = found || text.find("--" + name + after) != std::string::npos;
    EXPECT_TRUE(found) << name;
  }
  for (const auto& flag : sim::flagHelp()) EXPECT_TRUE(hasLine(text, ".TP\n" + std::string(flag.flags))) << flag.flags;
}

TEST(ManualPages, TheHostPageListsEveryForm) {
  const std::string text = plain(page("sorvane-host"));
  for (const auto& form : host::kForms) {
    EXPECT_TRUE(hasLine(text, ".TP\nsorvane-host " + std::string(form.words))) << form.words;
    EXPECT_TRUE(hasLine(text, std::string(form.meaning))) << form.words;
  }
  EXPECT_TRUE(hasLine(text, ".TP\n" + std::string(host::kPluginPathVariable)));
}

// A line that starts with a dot is one of the requests the pages use, and
// every hyphen of the text is \-, the character of a command line.
TEST(ManualPages, TheirRoffKeepsTheTextLiteral) {
  const std::vector<std::string> requests = {".TH ", ".SH ", ".SS ", ".PP", ".TP", ".RS 4", ".RE", ".nf", ".fi", ".br"};
  for (const std::string name : {"sorvane", "sorvane-host", "sorvane-sim"}) {
    const auto lines = base::split(page(name), "\n");
    ASSERT_GT(lines.size(), 10u) << name;
    for (const auto& line : lines) {
      if (line.starts_with(".\\\"")) continue;
      if (line.starts_with(".") || line.starts_with("'")) {
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const std::string& r) { return line.starts_with(r); }))
            << name << ": " << line;
      }
      for (size_t at = line.find('-'); at != std::string::npos; at = line.find('-', at + 1)) {
        EXPECT_TRUE(at > 0 && line[at - 1] == '\\') << name << ": " << line;
      }
    }
  }
}

}  // namespace
