#include "config/text_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace config {
namespace {

struct FoldCase {
  std::string a;
  std::string b;
  bool fold;
  bool lower;
};

TEST(TextFoldTest, FoldsAndLowersLikeTheHostCli) {
  const FoldCase cases[] = {
      {"Corvala", "corvala", true, true},
      {"Corvala", "CORVALA", true, true},
      {"Corvala", "Corvalb", false, false},
      {"Corvala", "Corval", false, false},
      {"", "", true, true},
      {"Éte", "éTE", true, true},
      {"kelvin", "\u212Aelvin", true, true},        // KELVIN SIGN lowers to k
      {"ss", "s\u017F", true, false},               // LONG S folds with s but is its own lower case
      {"\u03A3\u03C3", "\u03C3\u03C2", true, false}, // final sigma folds with sigma
      {"i", "\u0130", false, true},                  // Turkish dotted capital I folds with nothing
      {"I", "\u0131", false, false},                 // dotless i neither
      {"stra\u00DFe", "STRA\u1E9EE", true, true},
      {"a\xff", "A\xff", true, true},
      {"a\xff", "a\xfe", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalFold(c.a, c.b), c.fold) << c.a << " / " << c.b;
    EXPECT_EQ(equalFold(c.b, c.a), c.fold) << c.b << " / " << c.a;
    EXPECT_EQ(equalLower(c.a, c.b), c.lower) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace config
