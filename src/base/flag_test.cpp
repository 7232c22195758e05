/*
 * Checks FlagSet against outcomes recorded from Go 1.4, and against its own rules for listing,
 * lookup, order and repeated names. Harness builds one fixed option set that writes to a string;
 * the recorded cases and the expected listing hold only for exactly that set. Each table row gets
 * a new Harness, is parsed, and is compared by error text, changed values, leftover arguments and
 * written output. The remaining tests use a Harness or a small set of their own.
 */
#include "base/flag.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/test_vectors.h"

namespace base {
namespace {

// The option set the recorded go1.4 outcomes were taken with.
struct Harness {
  // Declared ahead of flags, which is handed its address, so the writer outlives the set that
  // points to it.
  StringWriter output;
  FlagSet flags{"cmd", &output};
  bool all = false, quiet = false, verbose = false, printDefaults = false;
  std::string label, description, wait, serviceEndpoint, algorithm, odd;
  Duration timeout;

  // Runs after the members' own initialisers, so the defaults stored here stay: all starts as
  // false and ends as true.
  Harness() {
    pair(&all, "all", "a", true, "Show all.");
    pair(&quiet, "quiet", "q", false, "Quiet output.");
    pair(&verbose, "verbose", "v", false, "Trace.");
    pair(&printDefaults, "print-defaults", "pd", false, "print the default flag values");
    pair(&label, "label", "l", "", "A label.");
    pair(&description, "description", "d", "", " Freeform text.");
    pair(&wait, "wait", "w", "1m", "Wait for up to TIME.");
    flags.StringVar(&serviceEndpoint, "service-endpoint", "https://svc.example.com", "override the endpoint");
    flags.StringVar(&algorithm, "algorithm", "rb",
                    "How instances are scaled.\n Possible values are:\n  rb:   red/black.\n"
                    " (If not specified, rb will be used.)");
    flags.StringVar(&odd, "odd", "tab\there \"q\" back\\slash \xC3\xA9 \x01", "a default that needs escaping");
    pair(&timeout, "timeout", "to", Duration::seconds(55), "The amount of time before command times out.");
  }

  // Both names write one variable, so they must share a default: the second definition stores its
  // own over the first.
  void pair(bool* v, const char* long_, const char* short_, bool def, const std::string& usage) {
    flags.BoolVar(v, long_, def, usage);
    flags.BoolVar(v, short_, def, usage + " (shorthand)");
  }
  void pair(std::string* v, const char* long_, const char* short_, const char* def, const std::string& usage) {
    flags.StringVar(v, long_, def, usage);
    flags.StringVar(v, short_, def, usage + " (shorthand)");
  }
  void pair(Duration* v, const char* long_, const char* short_, Duration def, const std::string& usage) {
    flags.DurationVar(v, long_, def, usage);
    flags.DurationVar(v, short_, def, usage + " (shorthand)");
  }

  std::map<std::string, std::string> changedValues() const {
    std::map<std::string, std::string> changed;
    flags.VisitAll([&](const Flag& f) {
      // Compares texts, and an option set by either name shows up under both: "-q" yields "q" and
      // "quiet", each "true".
      if (f.value() != f.DefValue) changed[f.Name] = f.value();
    });
    return changed;
  }
};

std::string readVectorFile(const std::string& name) {
  // Binary mode keeps line ends as recorded, since the text is compared byte for byte. A file that
  // cannot be opened reads as empty text.
  std::ifstream in(std::string(SORVANE_VECTORS_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string replaceListing(std::string text, const std::string& listing) {
  const std::string marker = "{listing}";
  if (auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), listing);
  return text;
}

TEST(FlagSet, RecordedGo14Outcomes) {
  const std::string usage = readVectorFile("flag_listing_go14.txt");
  // Drops the first line, the "Usage of cmd:" heading, and keeps the option lines.
  const std::string listing = usage.substr(usage.find('\n') + 1);
  const auto rows = testing::readTsv("flag_cases.tsv");
  // Without this an empty table would pass, the loop having checked nothing.
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    const std::string argv = row.at("argv_json");
    SCOPED_TRACE(argv);
    Harness h;
    auto parsed = h.flags.Parse(nlohmann::json::parse(argv).get<std::vector<std::string>>());

    const std::string& wantError = row.at("go1.4_error");
    EXPECT_EQ(parsed ? std::string() : parsed.error().text(), wantError);
    EXPECT_EQ(parsed.has_value(), wantError.empty());
    // The parentheses around the expected map keep the comma in its template arguments from
    // splitting the macro's arguments.
    EXPECT_EQ(h.changedValues(),
              (nlohmann::json::parse(row.at("go1.4_changed_values_json")).get<std::map<std::string, std::string>>()));
    EXPECT_EQ(h.flags.Args(), nlohmann::json::parse(row.at("go1.4_remaining_args_json")).get<std::vector<std::string>>());
    EXPECT_EQ(h.output.text(), replaceListing(row.at("go1.4_stderr"), listing));
  }
}

TEST(FlagSet, ListingAfterAnErrorIsGo14s) {
  Harness h;
  // The set defines no "h", so this takes the help path, which writes the usage with no error line
  // ahead of it.
  EXPECT_FALSE(h.flags.Parse({"-h"}));
  EXPECT_EQ(h.output.text(), readVectorFile("flag_listing_go14.txt"));
}

TEST(FlagSet, PrintDefaultsShowsDefaultsNotCurrentValues) {
  Harness h;
  // Setting -a=false changes the variable behind -all too, yet -all must still be listed as true.
  ASSERT_TRUE(h.flags.Parse({"-l=x", "-to=1m", "-a=false"}));
  std::ostringstream listing;
  h.flags.PrintDefaults(listing);
  EXPECT_NE(listing.str().find("  -label=\"\": A label.\n"), std::string::npos);
  EXPECT_NE(listing.str().find("  -timeout=55s: "), std::string::npos);
  EXPECT_NE(listing.str().find("  -all=true: "), std::string::npos);
  EXPECT_EQ(h.output.text(), "");  // nothing written to the set's own output
}

TEST(FlagSet, LookupGivesValueDefaultAndUsage) {
  Harness h;
  ASSERT_TRUE(h.flags.Parse({"-w", "5m"}));
  const Flag* w = h.flags.Lookup("wait");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->value(), "5m");
  EXPECT_EQ(w->DefValue, "1m");
  EXPECT_EQ(w->Usage, "Wait for up to TIME.");
  EXPECT_EQ(h.wait, "5m");
  EXPECT_EQ(h.flags.Lookup("nope"), nullptr);
  EXPECT_EQ(h.flags.Lookup("q")->value(), "false");
  EXPECT_EQ(h.flags.Lookup("to")->value(), "55s");
}

// A name defined twice is a mistake of the program, not of its user: it is
// reported, the process goes on, and no parse of that set succeeds.
TEST(FlagSet, ARedefinedNameFailsEveryParse) {
  StringWriter out;
  FlagSet flags("show", &out);
  bool first = false;
  bool second = false;
  flags.BoolVar(&first, "q", false, "first");
  flags.BoolVar(&second, "q", true, "second");
  flags.BoolVar(&second, "q", true, "third");
  EXPECT_EQ(out.text(), "show flag redefined: q\nshow flag redefined: q\n");
  EXPECT_EQ(flags.Lookup("q")->Usage, "first");
  // An empty list, one with a valid option and one with only an operand: the stored error comes
  // back before the arguments are looked at.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-q"}, {"dep1"}}) {
    auto parsed = flags.Parse(args);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().text(), "show flag redefined: q");
  }
  EXPECT_FALSE(first);
}

TEST(FlagSet, DefiningStoresTheDefaultInTheVariable) {
  StringWriter out;
  FlagSet flags("x", &out);
  std::string text = "old";
  bool on = false;
  Duration d(7);
  flags.StringVar(&text, "t", "new", "");
  flags.BoolVar(&on, "b", true, "");
  flags.DurationVar(&d, "d", Duration::seconds(3), "");
  EXPECT_EQ(text, "new");
  EXPECT_TRUE(on);
  EXPECT_EQ(d, Duration::seconds(3));
  EXPECT_FALSE(flags.Parsed());
  // An empty argument list is a success and still marks the set as parsed.
  ASSERT_TRUE(flags.Parse({}));
  EXPECT_TRUE(flags.Parsed());
}

TEST(FlagSet, VisitAllIsInNameOrder) {
  Harness h;
  std::vector<std::string> names;
  h.flags.VisitAll([&](const Flag& f) { names.push_back(f.Name); });
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Eight pairs of long and short names make 16, and three single options bring it to 19.
  EXPECT_EQ(names.size(), 19u);
}

}  // namespace
}  // namespace base
