/*
 * Checks how names are put into canonical form and how a Header uses them. Names that differ only
 * in case share one field, and that field stays where its name first came. Each test builds its
 * own Header, so none relies on another.
 */
#include "service/header.h"

#include <gtest/gtest.h>

namespace service {
namespace {

TEST(CanonicalHeaderKey, UpperCasesEachWordStart) {
  const std::pair<std::string, std::string> cases[] = {
      {"content-type", "Content-Type"},
      {"CONTENT-TYPE", "Content-Type"},
      {"x-cf-requestid", "X-Cf-Requestid"},
      {"Accept", "Accept"},
      {"www-authenticate", "Www-Authenticate"},
      {"a--b", "A--B"},
      {"", ""},
      {"bad name", "bad name"},
      {"bad:name", "bad:name"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CanonicalHeaderKey(in), want) << in;
}

TEST(Header, KeepsFirstPlaceOfANameAndAllItsValues) {
  Header h;
  h.Add("accept", "application/json");
  h.Add("Authorization", "t");
  h.Add("ACCEPT", "text/plain");
  // Three calls to Add leave two fields, since "accept" and "ACCEPT" both become "Accept".
  ASSERT_EQ(h.fields().size(), 2u);
  EXPECT_EQ(h.fields()[0], (Header::Field{"Accept", {"application/json", "text/plain"}}));
  EXPECT_EQ(h.fields()[1], (Header::Field{"Authorization", {"t"}}));
  EXPECT_EQ(h.Get("accept"), "application/json");
  EXPECT_EQ(h.Values("Accept").size(), 2u);
}

TEST(Header, SetReplacesInPlaceDelRemoves) {
  Header h;
  h.Add("A", "1");
  h.Add("B", "2");
  h.Add("A", "3");
  h.Set("a", "x");
  EXPECT_EQ(h.fields()[0], (Header::Field{"A", {"x"}}));
  h.Del("b");
  EXPECT_FALSE(h.Has("B"));
  EXPECT_EQ(h.Get("B"), "");
  EXPECT_TRUE(h.Values("B").empty());
  h.Set("C", "new");
  EXPECT_EQ(h.fields().back(), (Header::Field{"C", {"new"}}));
}

TEST(Header, EmptyValueStillCounts) {
  Header h;
  h.Add("Authorization", "");
  EXPECT_TRUE(h.Has("Authorization"));
  // Get gives "" both here and for an absent name, so only Has and Values can tell an empty value
  // from none.
  EXPECT_EQ(h.Values("Authorization"), std::vector<std::string>{""});
}

}  // namespace
}  // namespace service
