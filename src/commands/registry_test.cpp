#include "commands/registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace commands {
namespace {

// One entry per word: a second entry of a word would never be dispatched.
TEST(Registry, EachWordOnceWithItsRun) {
  std::set<std::string> words;
  for (const CommandEntry& entry : commandRegistry()) {
    EXPECT_FALSE(entry.word().empty());
    EXPECT_TRUE(words.insert(std::string(entry.word())).second) << entry.word();
    EXPECT_TRUE(entry.run) << entry.word();
    EXPECT_TRUE(entry.defineOptions) << entry.word();
    EXPECT_EQ(findCommand(commandRegistry(), entry.word()), &entry) << entry.word();
  }
}

TEST(Registry, FindsOnlyWholeWords) {
  for (const char* word : {"", "status", "check", "Show", "show ", "CLI-MESSAGE-UNINSTALL"}) {
    EXPECT_EQ(findCommand(commandRegistry(), word), nullptr) << word;
  }
}

// The options a command defines are its own: none repeats a shared one.
TEST(Registry, OwnOptionsLeaveTheSharedNamesFree) {
  for (const CommandEntry& entry : commandRegistry()) {
    base::FlagSet flags{std::string(entry.word())};
    auto kept = entry.defineOptions(flags);
    for (const char* shared : {"verbose", "v", "service-endpoint", "timeout", "to", "print-defaults", "pd"}) {
      EXPECT_EQ(flags.Lookup(shared), nullptr) << entry.word() << " -" << shared;
    }
  }
}

}  // namespace
}  // namespace commands
