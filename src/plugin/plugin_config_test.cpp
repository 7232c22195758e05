/*
 * Exercises the plugin configuration store against real files in a temporary directory. Most tests
 * follow one path: put raw text in config.json, open a store, call its getters or Set, then
 * compare the answers, the error texts and the exact bytes on disk. The store loads at its first
 * use and then works from memory, so a test has to write its file before the first Get or Set.
 * Files that the store must refuse all go through expectUnusable, which checks that each call
 * gives the same answer and that the file stays as it was.
 */
#include "plugin/plugin_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/json.h"
#include "testing/temp_dir.h"
#include "testing/this_system.h"
#ifndef _WIN32
#include <unistd.h>

#include "testing/fifo.h"
#endif

namespace plugin {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps Windows from translating line ends, so comparisons see the exact bytes. A file
// that cannot be opened gives an empty string, not an error.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The mask keeps the nine read, write and execute bits and drops set-group-ID and the like, which
// a new directory can inherit from its parent.
fs::perms modeOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// GoogleTest builds a new fixture object, and with it a new temp_, for each test.
class PluginConfigTest : public ::testing::Test {
 protected:
  // A plugin directory that does not exist yet.
  fs::path dir() const { return temp_.path() / "plugins" / "demo"; }
  fs::path file() const { return dir() / "config.json"; }
  // The literal path has to name the same place as file(); change dir() or file() and this string
  // must follow.
  void writeFile(const std::string& content) const { temp_.write("plugins/demo/config.json", content); }
  // Returns the concrete class, so that tests can also reach Load. Each call makes a separate
  // store with its own memory, which is how a test reopens a file.
  pluginConfigImpl open() const { return pluginConfigImpl(file().string()); }

  testing_support::TempDir temp_;
};

TEST_F(PluginConfigTest, ConstructionReadsNothing) {
  auto store = NewPluginConfig(file().string());
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PluginConfigTest, FirstUseCreatesTheEmptyFilePrivately) {
  auto store = open();
  auto root = store.Get("");
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, ConfigValue::object());
  // The first file is a bare pair of braces, without the indentation that Set produces.
  EXPECT_EQ(readFile(file()), "{}");
  if (testing_support::kFilesHaveModes) {
    EXPECT_EQ(modeOf(file()), fs::perms::owner_read | fs::perms::owner_write);
    // Both missing levels, demo and its parent plugins, are created with access for the owner
    // alone.
    EXPECT_EQ(modeOf(dir()), fs::perms::owner_all);
    EXPECT_EQ(modeOf(dir().parent_path()), fs::perms::owner_all);
  }
}

TEST_F(PluginConfigTest, SetOnAnEmptyStoreCreatesTheFileWithThatKey) {
  auto store = open();
  ASSERT_TRUE(store.Set("name", "value"));
  EXPECT_EQ(readFile(file()), "{\n  \"name\": \"value\"\n}");
  if (testing_support::kFilesHaveModes) {
    EXPECT_EQ(modeOf(file()), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(PluginConfigTest, SetRewritesTheWholeFileSortedAndIndented) {
  writeFile(R"({"b":{"z":1,"a":[true,null]},"a":"x<y>&","big":1000000,"half":0.5})");
  auto store = open();
  ASSERT_TRUE(store.Set("c", 5));
  EXPECT_EQ(readFile(file()),
            "{\n"
            "  \"a\": \"x\\u003cy\\u003e\\u0026\",\n"
            "  \"b\": {\n"
            "    \"a\": [\n"
            "      true,\n"
            "      null\n"
            "    ],\n"
            "    \"z\": 1\n"
            "  },\n"
            "  \"big\": 1e+06,\n"
            "  \"c\": 5,\n"
            "  \"half\": 0.5\n"
            "}");
}

TEST_F(PluginConfigTest, ReopenedStoreReadsBackWhatWasSet) {
  {
    // The inner scope ends the first store before the second opens, so the values below can only
    // come from the file.
    auto store = open();
    ASSERT_TRUE(store.Set("text", "a \"quoted\" <b>\n"));
    ASSERT_TRUE(store.Set("count", 3));
    ASSERT_TRUE(store.Set("ratio", 2.5));
    ASSERT_TRUE(store.Set("on", true));
    ASSERT_TRUE(store.Set("list", ConfigValue::parse(R"([{"k":"x"},{"k":"y"}])")));
  }
  auto store = open();
  EXPECT_EQ(store.GetString("text"), "a \"quoted\" <b>\n");
  EXPECT_EQ(store.GetInt("count"), 3);
  EXPECT_EQ(store.GetFloat("count"), 3.0);  // back from the file as a floating-point number
  EXPECT_EQ(store.GetFloat("ratio"), 2.5);
  EXPECT_EQ(store.GetBool("on"), true);
  // A path that meets an array goes on into its elements and collects the results, here the k of
  // both objects.
  EXPECT_EQ(store.Get("list.k")->dump(), R"(["x","y"])");
}

TEST_F(PluginConfigTest, LoadsTheFileOnlyOnce) {
  writeFile(R"({"k":"first"})");
  auto store = open();
  EXPECT_EQ(store.GetString("k"), "first");
  // The store already holds its copy, so a change made to the file from outside is not noticed.
  writeFile(R"({"k":"second"})");
  EXPECT_EQ(store.GetString("k"), "first");
}

TEST_F(PluginConfigTest, FailedSetLeavesTheFileUnwritten) {
  const std::string original = R"({"x":1,"l":[{"o":{}},{}]})";
  writeFile(original);
  auto store = open();
  // x holds a number, so there is nothing to descend into. For z.y below the parent is missing,
  // and Set reports that instead of creating it.
  auto set = store.Set("x.y", 1);
  ASSERT_FALSE(set);
  // Set puts two spaces after the dash and Get puts one; the texts are compared in full, so the
  // difference counts.
  EXPECT_EQ(set.error().text(), "Failed to set the value of 'x.y' -  path type not matched");
  set = store.Set("z.y", 1);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().text(), "Failed to set the value of 'z.y' -  path not found");
  EXPECT_FALSE(store.IsNotExist(set.error()));  // only reads keep their cause
  EXPECT_EQ(readFile(file()), original);
  // Shows that the failed Set of z.y did not leave a half-made z in memory either.
  EXPECT_TRUE(store.IsNotExist(store.Get("z").error()));
}

TEST_F(PluginConfigTest, PathFailureHalfwayChangesNothing) {
  writeFile(R"({"l":[{"o":{}},{}]})");
  auto store = open();
  // The path fans out over both elements of l. The first has an o and could take k, the second has
  // none, so writing while walking would have changed the first before the failure showed.
  ASSERT_FALSE(store.Set("l.o.k", 1));
  EXPECT_EQ(store.Get("l")->dump(), R"([{"o":{}},{}])");
}

TEST_F(PluginConfigTest, FailedSaveIsReportedAndTheChangeStaysInMemory) {
  auto store = open();
  // Loads while the file is still usable, so that the directory put in its place below can only
  // disturb the save.
  ASSERT_TRUE(store.Get(""));
  fs::remove(file());
  fs::create_directory(file());
  auto set = store.Set("k", "v");
  ASSERT_FALSE(set);
  const std::string head = "Failed to set the value of 'k' -  open " + file().string() + ": ";
  // The text after this head is the system's own reason, which is compared in full only where its
  // wording is known.
  EXPECT_TRUE(set.error().text().starts_with(head)) << set.error().text();
  if (testing_support::kPosixReasons) {
    EXPECT_EQ(set.error().text(), head + "is a directory");
  }
  // The value is not rolled back: after a failed save, memory and disk differ.
  EXPECT_EQ(store.GetString("k"), "v");
}

TEST_F(PluginConfigTest, NumbersJsonCannotHoldAreNotSaved) {
  auto store = open();
  ASSERT_TRUE(store.Set("k", 1));
  auto set = store.Set("n", std::nan(""));
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().text(), "Failed to set the value of 'n' -  json: unsupported value: NaN");
  // The check reaches values inside containers too, not just a number at the top.
  EXPECT_EQ(store.Set("i", ConfigValue::array({-INFINITY})).error().text(),
            "Failed to set the value of 'i' -  json: unsupported value: -Inf");
  // A value the encoder refuses does not cost the contents of the earlier save.
  EXPECT_EQ(readFile(file()), "{\n  \"k\": 1\n}");
}

TEST_F(PluginConfigTest, GetWrapsThePathErrorAsItsCause) {
  writeFile(R"({"t":"text"})");
  auto store = open();
  struct Case {
    std::string path, text;
    base::Error cause;
  };
  // One case for each path error. t holds a string, so t.b fails on the type. In a[x] the member a
  // is missing as well, yet the malformed index decides the answer.
  const Case cases[] = {
      {"missing", "Failed to get the value of 'missing' - path not found", configpath::PathNotFoundErr},
      {"t.b", "Failed to get the value of 't.b' - path type not matched",
       configpath::PathTypeNotMatchedErr},
      {"a[x]", "Failed to get the value of 'a[x]' - invalid path", configpath::InvalidPathErr},
  };
  for (const auto& c : cases) {
    auto got = store.Get(c.path);
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error().text(), c.text);
    EXPECT_EQ(got.error().cause, c.cause);
    // Of the three causes, only PathNotFoundErr counts as "does not exist".
    EXPECT_EQ(store.IsNotExist(got.error()), c.cause == configpath::PathNotFoundErr) << c.path;
  }
}

TEST_F(PluginConfigTest, IsNotExistOfBareErrors) {
  auto store = open();
  EXPECT_TRUE(store.IsNotExist(configpath::PathNotFoundErr));
  EXPECT_FALSE(store.IsNotExist(configpath::PathTypeNotMatchedErr));
  EXPECT_FALSE(store.IsNotExist(UnExpctedTypeErr));
  // The text matches that of a real lookup failure, but this error has no such cause: the decision
  // does not rest on the wording.
  EXPECT_FALSE(store.IsNotExist(base::Error("Failed to get the value of 'x' - path not found")));
}

TEST_F(PluginConfigTest, GetWithDefault) {
  writeFile(R"({"k":[1]})");
  auto store = open();
  // The default comes together with the error, so a caller can use the value and still learn why
  // it was needed.
  auto missing = store.GetWithDefault("x", "fallback");
  EXPECT_EQ(missing.value, "fallback");
  ASSERT_TRUE(missing.error);
  EXPECT_TRUE(store.IsNotExist(*missing.error));
  auto present = store.GetWithDefault("k", "fallback");
  // Numbers from the file are held as floating point, and dump shows that as 1.0, whereas the
  // saved file would show 1.
  EXPECT_EQ(present.value.dump(), "[1.0]");
  EXPECT_FALSE(present.error);
}

TEST_F(PluginConfigTest, GetStringWithDefault) {
  writeFile(R"({"n":1,"s":"text"})");
  auto store = open();
  auto missing = store.GetStringWithDefault("x", "fallback");
  EXPECT_EQ(missing.value, "fallback");
  ASSERT_TRUE(missing.error);
  EXPECT_TRUE(store.IsNotExist(*missing.error));
  // A value of the wrong kind also gives the fallback; the error tells it from a missing key.
  auto number = store.GetStringWithDefault("n", "fallback");
  EXPECT_EQ(number.value, "fallback");
  EXPECT_EQ(number.error, ConfigError(UnExpctedTypeErr));
  EXPECT_FALSE(store.IsNotExist(*number.error));
  auto text = store.GetStringWithDefault("s", "fallback");
  EXPECT_EQ(text.value, "text");
  EXPECT_FALSE(text.error);
}

// Each typed getter against a value of its kind and of another kind.
TEST_F(PluginConfigTest, TypedGettersCheckTheKind) {
  writeFile(R"({"s":"3","b":true,"whole":3,"part":3.5,"huge":1e19,"neg":-2})");
  auto store = open();
  // Set through the store and not put in the file, because only then is the number held as an
  // integer.
  ASSERT_TRUE(store.Set("int", 4));
  const std::string unexpected = "unexpected type";

  EXPECT_EQ(store.GetString("s"), "3");
  EXPECT_EQ(store.GetString("b").error().text(), unexpected);
  EXPECT_EQ(store.GetBool("b"), true);
  EXPECT_EQ(store.GetBool("s").error().text(), unexpected);
  EXPECT_EQ(store.GetFloat("part"), 3.5);
  EXPECT_EQ(store.GetFloat("s").error().text(), unexpected);
  EXPECT_EQ(store.GetFloat("int").error().text(), unexpected);  // an integer is no float

  // GetInt accepts a floating-point number with no fraction, which every whole number from the
  // file is. It refuses 3.5 for its fraction and 1e19 because that lies beyond the signed 64-bit
  // maximum of about 9.2e18.
  EXPECT_EQ(store.GetInt("whole"), 3);
  EXPECT_EQ(store.GetInt("neg"), -2);
  EXPECT_EQ(store.GetInt("int"), 4);
  EXPECT_EQ(store.GetInt("part").error().text(), unexpected);
  EXPECT_EQ(store.GetInt("huge").error().text(), unexpected);
  EXPECT_EQ(store.GetInt("s").error().text(), unexpected);

  auto intDefault = store.GetIntWithDefault("part", 9);
  EXPECT_EQ(intDefault.value, 9);
  EXPECT_EQ(intDefault.error, ConfigError(UnExpctedTypeErr));
  EXPECT_EQ(store.GetIntWithDefault("whole", 9).value, 3);
  EXPECT_EQ(store.GetBoolWithDefault("x", true).value, true);
  EXPECT_EQ(store.GetFloatWithDefault("s", 1.5).value, 1.5);
  EXPECT_TRUE(store.IsNotExist(store.GetBool("x").error()));
}

TEST_F(PluginConfigTest, EmptyPathReadsTheWholeRoot) {
  writeFile(R"({"b":1,"a":{"c":"d"}})");
  auto store = open();
  EXPECT_EQ(store.Get("")->dump(), R"({"a":{"c":"d"},"b":1.0})");
}

TEST_F(PluginConfigTest, NullFileCountsAsEmpty) {
  // A top-level null is taken as an empty object, while other values that are not objects, such as
  // an array or a string, are refused.
  writeFile("null");
  auto store = open();
  EXPECT_EQ(store.Get("")->dump(), "{}");
  ASSERT_TRUE(store.Set("k", "v"));
  EXPECT_EQ(readFile(file()), "{\n  \"k\": \"v\"\n}");
}

// A file the store cannot use is the answer of every Get and Set, and
// nothing is written over it.
void expectUnusable(pluginConfigImpl store, const std::string& reason, const fs::path& file) {
  // Uses the overloads that do not throw, since in one test the path has no file and its parent is
  // no directory.
  std::error_code ignored;
  const fs::file_status before = fs::symlink_status(file, ignored);
  // Only a regular file is read here: /dev/zero has no end and a FIFO would block. symlink_status
  // reports a link as a link, so a link to a device is skipped too.
  const std::string content = fs::is_regular_file(before) ? readFile(file) : "";
  auto loaded = store.Load();
  ASSERT_FALSE(loaded);
  // MatchesRegex must match the whole text, so the patterns need .* wherever paths or details
  // vary.
  EXPECT_THAT(loaded.error().text(), ::testing::MatchesRegex(reason));
  auto got = store.GetStringWithDefault("k", "fallback");
  EXPECT_EQ(got.value, "fallback");
  ASSERT_TRUE(got.error);
  // A load failure is passed on with its own text, without the "Failed to get" prefix that path
  // errors receive; the Set below likewise returns it unchanged.
  EXPECT_EQ(got.error->text(), loaded.error().text());
  EXPECT_FALSE(store.IsNotExist(*got.error));
  EXPECT_EQ(store.Set("k", 1), loaded);
  EXPECT_EQ(fs::symlink_status(file, ignored).type(), before.type());
  if (fs::is_regular_file(before)) {
    EXPECT_EQ(readFile(file), content);
  }
}

TEST_F(PluginConfigTest, UnusableFileIsTheAnswer) {
  struct Case {
    std::string content;
    std::string reason;  // regular expression
  };
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1]", "json: cannot unmarshal array into Go value of type map\\[string\\]interface \\{\\}"},
      {"\"text\"", "json: cannot unmarshal string into Go value of type map.*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    writeFile(c.content);
    expectUnusable(open(), c.reason, file());
  }
}

TEST_F(PluginConfigTest, UnreadableFileIsTheAnswer) {
  // Makes config.json itself a directory. POSIX lets it be opened and fails on the read, hence the
  // two different reasons below.
  fs::create_directories(file());
  // Windows cannot open a directory as a file at all.
  expectUnusable(open(), testing_support::kPosix ? "read .*config.json: is a directory" : "open .*config.json: .+",
                 file());
}

// Puts the nested arrays before k, so k can be found only if the decoder gets through all of them.
// Depth 2 gives {"deep":[[]],"k":"v"}.
std::string withDeepMember(size_t depth) {
  return "{\"deep\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"k\":\"v\"}";
}

// Values as deep as the decoder lets through are copied and written
// without recursion; indented, such a file would be far larger than the
// store reads back, so it is not written.
TEST_F(PluginConfigTest, ValueNestedToTheLimitIsReadButNotWrittenIndented) {
  // The outer object takes one level itself, so kMaxDepth - 1 arrays reach the limit exactly.
  const std::string content = withDeepMember(base::json::kMaxDepth - 1);
  writeFile(content);
  auto store = open();
  EXPECT_EQ(store.GetString("k").value_or(""), "v");
  auto deep = store.Get("deep");
  ASSERT_TRUE(deep);
  EXPECT_EQ(base::json::Encode(plugin::copyValue<base::json::Value>(*deep)),
            std::string(base::json::kMaxDepth - 1, '[') + std::string(base::json::kMaxDepth - 1, ']'));
  // Indentation widens with each level, so the size grows with the square of the depth. The save
  // is refused for that size, yet n stays in memory and the old file stays intact.
  auto set = store.Set("n", 1);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().text(), "Failed to set the value of 'n' -  write " + file().string() + ": file too large");
  EXPECT_EQ(store.GetInt("n").value_or(0), 1);
  EXPECT_EQ(readFile(file()), content);
}

TEST_F(PluginConfigTest, FileNestedPastTheLimitIsTheAnswer) {
  writeFile(withDeepMember(150000));
  expectUnusable(open(), "invalid character '\\[' exceeded max depth", file());
}

#ifndef _WIN32
TEST_F(PluginConfigTest, NothingButARegularFileIsRead) {
  fs::create_directories(dir());
  const std::string path = file().string();
  // A link to endless data and a pipe without a writer: reading either would never finish, so the
  // store has to check the kind of file first.
  const std::function<void()> puts[] = {
      [&] { ::symlink("/dev/zero", path.c_str()); },
      [&] { testing_support::makeFifo(path); },
  };
  for (const auto& put : puts) {
    // Removes the link itself and not its target, and does nothing in the first round, when there
    // is no file yet.
    fs::remove(file());
    put();
    expectUnusable(open(), "read .*config.json: not a regular file", file());
  }
}
#endif

TEST_F(PluginConfigTest, FileThatCannotBeCreatedIsTheAnswer) {
  temp_.write("plugins/demo", "a file where the directory belongs");
  // Windows finds no file under a file, and then cannot make the directory.
  expectUnusable(open(), testing_support::kPosix ? ".*config.json: not a directory" : "mkdir .*demo: not a directory",
                 file());
  // expectUnusable looks only at config.json, so the file that blocks the directory is checked
  // here.
  EXPECT_EQ(readFile(dir()), "a file where the directory belongs");
}

}  // namespace
}  // namespace plugin
