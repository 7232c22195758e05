/*
 * Checks the path functions one by one on literal input, without a server. The decoding tests
 * cover valid and broken escapes, and the routing test runs matchRoute over a table of segment
 * lists with and without a space, then over lists that must match nothing.
 */
#include "sim/paths.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(PercentDecode, DecodesEscapesAndRefusesBrokenOnes) {
  EXPECT_EQ(percentDecode("a%20b%2Fc"), "a b/c");
  EXPECT_EQ(percentDecode("plain"), "plain");
  // Hex digits count in either case, and the result is plain bytes: these three make up one UTF-8
  // character.
  EXPECT_EQ(percentDecode("%e2%82%AC"), "\xe2\x82\xac");
  // The first two end before both digits are there; the others have a character that is no hex
  // digit.
  for (const char* broken : {"%", "%2", "%zz", "a%g1"}) {
    EXPECT_FALSE(percentDecode(broken).has_value()) << broken;
  }
}

TEST(SplitTarget, DecodesEachSegmentOnItsOwn) {
  auto target = splitTarget("/v1/my%20space/update/a%2Fb/?force=true");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->segments, (std::vector<std::string>{"v1", "my space", "update", "a/b"}));
  EXPECT_EQ(target->query, "force=true");
  EXPECT_FALSE(splitTarget("/v1/%zz/").has_value());
}

TEST(QueryValue, FindsTheNamedParameter) {
  EXPECT_EQ(queryValue("a=1&force=true", "force"), "true");
  // A parameter without "=" reads the same as one that is absent.
  EXPECT_EQ(queryValue("force", "force"), "");
  EXPECT_EQ(queryValue("", "force"), "");
}

TEST(MatchRoute, KnowsTheServicePathsWithAndWithoutSpace) {
  using Kind = Route::Kind;
  struct Case {
    std::vector<std::string> segments;
    Kind kind;
    std::string space;
    std::string labelOrId;
    std::string action;
  };
  const Case cases[] = {
      {{"v1", "info"}, Kind::Info, "", "", ""},
      {{"v1", "s1", "info"}, Kind::Info, "s1", "", ""},
      {{"v1", "update"}, Kind::Collection, "", "", ""},
      {{"v1", "s1", "update"}, Kind::Collection, "s1", "", ""},
      {{"v1", "update", "blue"}, Kind::Deployment, "", "blue", ""},
      {{"v1", "s1", "update", "blue"}, Kind::Deployment, "s1", "blue", ""},
      {{"v1", "s1", "update", "id", "action", "step"}, Kind::Action, "s1", "id", "step"},
      {{"v1", "update", "id", "action", "pause"}, Kind::Action, "", "id", "pause"},
  };
  for (const auto& c : cases) {
    auto route = matchRoute(c.segments);
    ASSERT_TRUE(route.has_value()) << c.segments.size();
    EXPECT_EQ(route->kind, c.kind);
    EXPECT_EQ(route->space, c.space);
    EXPECT_EQ(route->labelOrId, c.labelOrId);
    EXPECT_EQ(route->action, c.action);
  }
  // The last list leaves three segments after the space, between the two of a deployment and the
  // four of an action.
  const std::vector<std::vector<std::string>> unknown = {
      {}, {"v2", "info"}, {"v1"}, {"v1", "s1", "other"}, {"v1", "s1", "update", "id", "step"}};
  for (const auto& segments : unknown) EXPECT_FALSE(matchRoute(segments).has_value());
}

}  // namespace
}  // namespace sim
