/*
 * Exercises the store from both ends: through real files in a temporary directory, and through a
 * fake persistor that counts loads and saves. The file tests usually write a file, open a store,
 * query it, and then open a second store to see what reached the disk. Since a store loads its
 * settings once, a second one is the way to observe saved content rather than memory. The fake
 * covers what files show poorly: how often loading and saving happen, what follows a failure, and
 * how readers and a writer share the store. A table test covers version comparison by itself.
 */
#include "config/host_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "base/json.h"
#include "config/config_file.h"
#include "testing/fifo.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/this_system.h"
#ifndef _WIN32
#include <unistd.h>
#endif

namespace config {
namespace {

using testing_support::kFilesHaveModes;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Binary mode keeps line ends as they are on disk, so the exact layout can be compared. A file
// that cannot be opened reads as an empty string.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mask drops the file type and keeps the permission bits. A failed stat gives 0, which matches
// none of the expected modes.
unsigned modeOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Gives a test its own host file and its own Cloud Foundry file, with CF_HOME pointing at the
// latter. The host file's parent directories do not exist until a test or the store creates them.
class HostConfigTest : public ::testing::Test {
 protected:
  std::string path() const { return dir.str() + "/deep/.corvala/config.json"; }
  void writeHostFile(const std::string& content) { dir.write("deep/.corvala/config.json", content); }
  void writeCFFile(const std::string& content) { dir.write("cf/.cf/config.json", content); }
  // Returns a fresh store that has read nothing yet, so its first settings call goes to the disk.
  std::unique_ptr<coreConfig> open() { return NewCoreConfigFromPath(path()); }

  // Must be declared before cfHome, whose initializer uses the directory's path.
  TempDir dir;
  ScopedEnv cfHome{"CF_HOME", dir.str() + "/cf"};
};

TEST_F(HostConfigTest, MissingFileIsCreatedWithTheDefaultRepository) {
  auto store = open();
  const std::vector<PluginRepoEntry> expected = {{"Corvala", std::string(DefaultPluginRepoUrl())}};
  // This first getter is what creates the file and its directories; the checks below depend on it
  // having run.
  EXPECT_EQ(store->PluginRepos(), expected);

  if (kFilesHaveModes) {
    EXPECT_EQ(modeOf(dir.str() + "/deep"), 0700u);
    EXPECT_EQ(modeOf(dir.str() + "/deep/.corvala"), 0700u);
    EXPECT_EQ(modeOf(path()), 0600u);
  }
  EXPECT_EQ(readWhole(path()),
            "{\n"
            "  \"CliInfoEndpoint\": \"\",\n"
            "  \"CliDownloadPage\": \"\",\n"
            "  \"CliLatestVersion\": \"\",\n"
            "  \"MinCliVersion\": \"\",\n"
            "  \"MinRecommendedCliVersion\": \"\",\n"
            "  \"PluginRepos\": [\n"
            "    {\n"
            "      \"Name\": \"Corvala\",\n"
            "      \"Url\": \"" + std::string(DefaultPluginRepoUrl()) + "\"\n"
            "    }\n"
            "  ],\n"
            "  \"Locale\": \"\",\n"
            "  \"Trace\": \"\",\n"
            "  \"ColorEnabled\": \"\",\n"
            "  \"HTTPTimeout\": 0\n"
            "}");

  // The file just written holds empty endpoints, so these two values come from the getters'
  // fallback.
  EXPECT_EQ(store->CliInfoEndpoint(), DefaultCliInfoEndpoint());
  EXPECT_EQ(store->CliDownloadPage(), DefaultCliDownloadPage());
  EXPECT_EQ(store->CliLatestVersion(), "");
  EXPECT_EQ(store->MinCliVersion(), "");
  EXPECT_EQ(store->MinRecommendedCliVersion(), "");
  EXPECT_EQ(store->Locale(), "");
  EXPECT_EQ(store->Trace(), "");
  EXPECT_EQ(store->ColorEnabled(), "");
  EXPECT_EQ(store->HTTPTimeout(), 0);
  EXPECT_TRUE(store->LoadSettings());
}

// Encodes a record directly, without a store, because a store that finds no file would put the
// default repository in the list.
TEST_F(HostConfigTest, NeverSetRepositoriesAreWrittenAsNull) {
  CorvalaConfigData data;
  data.HTTPTimeout = 30;
  const std::string text = encodeCorvalaConfig(data);
  EXPECT_NE(text.find("\n  \"PluginRepos\": null,\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n  \"HTTPTimeout\": 30\n}")) << text;
}

TEST_F(HostConfigTest, DefaultEndpointsAreHttpsBuildSettings) {
  EXPECT_TRUE(DefaultPluginRepoUrl().starts_with("https://"));
  EXPECT_TRUE(DefaultCliInfoEndpoint().starts_with("https://"));
  EXPECT_TRUE(DefaultCliInfoEndpoint().ends_with("/info"));
  const std::string_view page = DefaultCliDownloadPage();
  EXPECT_TRUE(page.starts_with("https://"));
  // The search starts after the eight characters of the scheme, so it proves that the page address
  // has no path and no trailing slash.
  EXPECT_EQ(page.find('/', std::string_view("https://").size()), std::string_view::npos) << page;
}

TEST_F(HostConfigTest, NewCoreConfigUsesTheHostConfigurationDirectory) {
  ScopedEnv corvalaHome("CORVALA_HOME", dir.str() + "/home");
  auto store = NewCoreConfig();
  // LoadSettings alone is enough to create a missing file; no getter has to run first.
  EXPECT_TRUE(store->LoadSettings());
  EXPECT_TRUE(FileExists(dir.str() + "/home/.corvala/config.json"));
}

TEST_F(HostConfigTest, SessionCallsLeaveTheHostFileAlone) {
  writeCFFile(R"({"AccessToken":"bearer x"})");
  auto store = open();
  EXPECT_TRUE(store->LoadSession());
  EXPECT_TRUE(store->IsLoggedIn());
  EXPECT_FALSE(store->HasAPIEndpoint());
  // Nothing so far has asked for a setting, so the host file has not been created.
  EXPECT_FALSE(FileExists(path()));

  // A new store is needed to start with the damaged session file, and the failure must not cause
  // the host file to be written either.
  writeCFFile("{");
  auto broken = open();
  auto loaded = broken->LoadSession();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text(),
            testing_support::nativePath(dir.str() + "/cf/.cf/config.json") + ": unexpected end of JSON input");
  EXPECT_FALSE(FileExists(path()));
}

TEST_F(HostConfigTest, SessionValuesComeFromTheCloudFoundryFile) {
  std::ifstream in(std::string(SORVANE_VECTORS_DIR) + "/cf_config_example_logged_in.json", std::ios::binary);
  std::stringstream example;
  example << in.rdbuf();
  writeCFFile(example.str());
  auto store = open();
  EXPECT_EQ(store->ApiEndpoint(), "https://api.sys.example.com");
  EXPECT_EQ(store->ApiVersion(), "2.54.0");
  EXPECT_EQ(store->AuthenticationEndpoint(), "https://login.sys.example.com");
  EXPECT_EQ(store->LoggregatorEndpoint(), "wss://loggregator.sys.example.com:4443");
  EXPECT_EQ(store->DopplerEndpoint(), "wss://doppler.sys.example.com:4443");
  EXPECT_EQ(store->UaaEndpoint(), "https://uaa.sys.example.com");
  EXPECT_TRUE(store->AccessToken().starts_with("bearer "));
  EXPECT_EQ(store->RefreshToken(), "fake-refresh-token-0000000000000000-r");
  EXPECT_EQ(store->OrganizationFields().Name, "example-org");
  EXPECT_EQ(store->SpaceFields().Name, "development");
  EXPECT_TRUE(store->HasAPIEndpoint());
  EXPECT_TRUE(store->HasOrganization());
  EXPECT_TRUE(store->HasSpace());
  EXPECT_EQ(store->Username(), "jane.doe@example.com");
  EXPECT_EQ(store->UserEmail(), "jane.doe@example.com");
  EXPECT_EQ(store->UserGuid(), "11111111-2222-3333-4444-555555555555");

  EXPECT_TRUE(store->LoadSession());

  // The order matters: the space set here must be gone after ClearSession, while the endpoint set
  // after the clearing must survive. The second store then confirms both from the file.
  EXPECT_TRUE(store->SetSpaceFields(SpaceRecord{"g", "prod", false}));
  EXPECT_TRUE(store->ClearSession());
  EXPECT_TRUE(store->SetApiEndpoint("https://api.example.com"));
  auto reread = open();
  EXPECT_EQ(reread->ApiEndpoint(), "https://api.example.com");
  EXPECT_FALSE(reread->HasSpace());
  EXPECT_FALSE(reread->IsLoggedIn());
}

TEST_F(HostConfigTest, EmptyEndpointsFallBackToTheDefaults) {
  struct Case {
    std::string content;
    std::string info;
    std::string download;
  };
  const std::string info(DefaultCliInfoEndpoint());
  const std::string download(DefaultCliDownloadPage());
  // The fallback applies to missing and empty values but not to blank ones, so a space and a tab
  // come back unchanged. The last case shows that keys are matched without regard to case.
  const Case cases[] = {
      {"{}", info, download},
      {R"({"CliInfoEndpoint":"","CliDownloadPage":""})", info, download},
      {R"({"CliInfoEndpoint":" ","CliDownloadPage":"\t"})", " ", "\t"},
      {R"({"cliinfoendpoint":"https://cli.example/info","CLIDOWNLOADPAGE":"https://dl.example"})",
       "https://cli.example/info", "https://dl.example"},
  };
  for (const auto& c : cases) {
    writeHostFile(c.content);
    auto store = open();
    EXPECT_EQ(store->CliInfoEndpoint(), c.info) << c.content;
    EXPECT_EQ(store->CliDownloadPage(), c.download) << c.content;
    EXPECT_TRUE(store->LoadSettings()) << c.content;
  }
}

TEST_F(HostConfigTest, RepositoryNamesMatchWithoutRegardToCase) {
  auto store = open();
  for (std::string name : {"Corvala", "corvala", "CORVALA"}) {
    auto [repo, found] = store->PluginRepo(name);
    EXPECT_TRUE(found) << name;
    EXPECT_EQ(repo.Name, "Corvala");
  }
  auto [missing, found] = store->PluginRepo("Corvalb");
  EXPECT_FALSE(found);
  // A failed lookup yields an entry with empty fields, so callers need the flag to tell it from a
  // real one.
  EXPECT_EQ(missing, PluginRepoEntry{});

  EXPECT_TRUE(store->UnSetPluginRepo("corvala"));
  EXPECT_TRUE(store->PluginRepos().empty());
  // Removing the last entry leaves a list that is set but empty, which is written as [] and not as
  // null.
  EXPECT_NE(readWhole(path()).find("\"PluginRepos\": [],"), std::string::npos);
}

TEST_F(HostConfigTest, DuplicateNamesStayInOrder) {
  auto store = open();
  EXPECT_TRUE(store->SetPluginRepo({"Corvala", "https://second.example"}));
  EXPECT_TRUE(store->SetPluginRepo({"Other", "https://other.example"}));
  ASSERT_EQ(store->PluginRepos().size(), 3u);
  // With two entries named Corvala, the lookup returns the earlier one, which is the default.
  EXPECT_EQ(store->PluginRepo("corvala").first.Url, DefaultPluginRepoUrl());

  // Removes the default entry only: the second Corvala stays, and the order of the rest is
  // unchanged.
  EXPECT_TRUE(store->UnSetPluginRepo("CORVALA"));
  const std::vector<PluginRepoEntry> left = {{"Corvala", "https://second.example"},
                                             {"Other", "https://other.example"}};
  EXPECT_EQ(store->PluginRepos(), left);
  // A fresh store shows that the same order was saved, not just kept in memory.
  EXPECT_EQ(open()->PluginRepos(), left);
}

TEST_F(HostConfigTest, UnknownKeysAreDroppedAtTheNextSave) {
  const std::string content = R"({"Locale":"fr_FR","Colour":"purple"})";
  writeHostFile(content);
  auto store = open();
  EXPECT_EQ(store->Locale(), "fr_FR");
  // Reading must not rewrite the file, so the unknown key is still there.
  EXPECT_EQ(readWhole(path()), content);

  // Matches no entry, which makes it a way to force a save without changing a setting.
  EXPECT_TRUE(store->UnSetPluginRepo("nothing-of-that-name"));
  const std::string saved = readWhole(path());
  EXPECT_EQ(saved.find("Colour"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"Locale\": \"fr_FR\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"PluginRepos\": null"), std::string::npos) << saved;
}

TEST_F(HostConfigTest, SettersSaveEveryField) {
  auto store = open();
  EXPECT_TRUE(store->SetCliInfoEndpoint("https://cli.example/info"));
  EXPECT_TRUE(store->SetCliDownloadPage("https://dl.example"));
  EXPECT_TRUE(store->SetCliLatestVersion("6.20.0"));
  EXPECT_TRUE(store->SetMinCliVersion("6.7.0"));
  EXPECT_TRUE(store->SetMinRecommendedCliVersion("6.11.2"));
  EXPECT_TRUE(store->SetLocale("de_DE"));
  EXPECT_TRUE(store->SetTrace("true"));
  EXPECT_TRUE(store->SetColorEnabled("false"));
  EXPECT_TRUE(store->SetHTTPTimeout(30));
  EXPECT_TRUE(readWhole(path()).ends_with("\"HTTPTimeout\": 30\n}"));

  // Reads the values back from disk, so a setter that changed memory without saving would fail
  // here.
  auto reread = open();
  EXPECT_EQ(reread->CliInfoEndpoint(), "https://cli.example/info");
  EXPECT_EQ(reread->CliDownloadPage(), "https://dl.example");
  EXPECT_EQ(reread->CliLatestVersion(), "6.20.0");
  EXPECT_EQ(reread->MinCliVersion(), "6.7.0");
  EXPECT_EQ(reread->MinRecommendedCliVersion(), "6.11.2");
  EXPECT_EQ(reread->Locale(), "de_DE");
  EXPECT_EQ(reread->Trace(), "true");
  EXPECT_EQ(reread->ColorEnabled(), "false");
  EXPECT_EQ(reread->HTTPTimeout(), 30);
  // The default repository from the first load must survive the nine setters, since each of them
  // saves the whole record.
  EXPECT_EQ(reread->PluginRepos().size(), 1u);
}

// Saving over a damaged file is how the host repairs it.
TEST_F(HostConfigTest, DamagedFileIsAnErrorAndKeepsWhatDecoded) {
  struct Case {
    std::string content;
    std::string locale;
    std::string trace;
  };
  // In the last three cases one member has the wrong type. Decoding carries on past it, so Locale
  // before it and Trace after it are both kept, while the bad member stays at its initial value.
  const Case cases[] = {
      {"", "", ""},
      {R"({"Locale":)", "", ""},
      {"null", "", ""},
      {"[]", "", ""},
      {R"({"Locale":"fr_FR","HTTPTimeout":"30","Trace":"true"})", "fr_FR", "true"},
      {R"({"Locale":"fr_FR","PluginRepos":{"Name":"x"},"Trace":"true"})", "fr_FR", "true"},
      {R"({"Locale":"fr_FR","HTTPTimeout":1.5,"Trace":"true"})", "fr_FR", "true"},
  };
  for (const auto& c : cases) {
    writeHostFile(c.content);
    auto store = open();
    EXPECT_EQ(store->Locale(), c.locale) << c.content;
    EXPECT_EQ(store->Trace(), c.trace) << c.content;
    EXPECT_EQ(store->HTTPTimeout(), 0) << c.content;
    EXPECT_TRUE(store->PluginRepos().empty()) << c.content;
    // Asked after the getters have already triggered the load, so this also shows that the error
    // is remembered.
    EXPECT_FALSE(store->LoadSettings()) << c.content;
    // A failed load must leave the damaged content untouched; only the explicit setter below
    // replaces it.
    EXPECT_EQ(readWhole(path()), c.content);

    EXPECT_TRUE(store->SetColorEnabled("true")) << c.content;
    auto reread = open();
    EXPECT_TRUE(reread->LoadSettings()) << c.content;
    EXPECT_EQ(reread->ColorEnabled(), "true") << c.content;
    // The fields that decoded before the repair are part of the saved record, so they outlive the
    // damage.
    EXPECT_EQ(reread->Locale(), c.locale) << c.content;
  }
}

// Whatever stands in place of the file, reading it ends at once, and a
// file that cannot be read is reported and left as it is.
TEST_F(HostConfigTest, FileThatCannotBeReadIsReportedAndLeftAlone) {
  // Puts nested arrays under a key the record does not have. A depth of 2 gives
  // {"Unused":[[]],"Locale":"fr_FR"}, so reading Locale proves that the parser got past them. The
  // enclosing object takes one level itself, hence kMaxDepth - 1 for the deepest accepted case.
  const auto withDeepMember = [](size_t depth) {
    return R"({"Unused":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"Locale":"fr_FR"})";
  };
  struct Case {
    std::string name;
    std::function<void()> put;
    std::string error;  // empty: read without error
  };
  std::vector<Case> cases = {
      {"nested to the limit", [&] { writeHostFile(withDeepMember(base::json::kMaxDepth - 1)); }, ""},
      {"nested past the limit", [&] { writeHostFile(withDeepMember(150000)); },
       "invalid character '[' exceeded max depth"},
      {"over the cap", [&] {
         writeHostFile("");
         // One byte past the cap is the smallest size that must be refused.
         std::filesystem::resize_file(path(), kMaxConfigFileSize + 1);
       }, "read " + path() + ": file too large"},
  };
#ifndef _WIN32
  // Reading this device would never reach an end, and opening a FIFO without a writer can block,
  // so both have to be refused by file type.
  cases.push_back({"a link to /dev/zero", [&] { ::symlink("/dev/zero", path().c_str()); },
                   "read " + path() + ": not a regular file"});
  cases.push_back({"a FIFO", [&] { testing_support::makeFifo(path()); }, "read " + path() + ": not a regular file"});
#endif
  // The link and the FIFO are made directly at the path, which needs the parent directories to
  // exist.
  std::filesystem::create_directories(std::filesystem::path(path()).parent_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case put there; for a link, this removes the link and not its
    // target.
    std::filesystem::remove(path());
    c.put();
    // symlink_status does not follow links, so replacing the link by a regular file would show up
    // as a changed type.
    const auto before = std::filesystem::symlink_status(path());
    auto store = open();
    // Bounds the wait, so a read that blocks fails the test instead of hanging it.
    auto locale = testing_support::returnsPromptly(path(), [&] { return store->Locale(); });
    ASSERT_TRUE(locale) << "the read waits";
    auto loaded = store->LoadSettings();
    if (c.error.empty()) {
      EXPECT_EQ(*locale, "fr_FR");
      EXPECT_TRUE(loaded);
    } else {
      EXPECT_EQ(*locale, "");
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().text(), c.error);
    }
    const auto after = std::filesystem::symlink_status(path());
    EXPECT_EQ(after.type(), before.type());
  }
}

TEST_F(HostConfigTest, FailedSaveIsReportedAndTheChangeKept) {
  writeHostFile("{}");
  auto store = open();
  // Loads the settings while the file is still good; the failure is then limited to the save.
  EXPECT_EQ(store->Locale(), "");
  std::filesystem::remove(path());
  // A directory in place of the file makes the save fail, whatever rights the test runs with.
  std::filesystem::create_directory(path());
  auto set = store->SetLocale("de_DE");
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().text().find(path()), std::string::npos) << set.error().text();
  // Still succeeds, because LoadSettings reports the first load and not the later save.
  EXPECT_TRUE(store->LoadSettings());
  EXPECT_EQ(store->Locale(), "de_DE");
}

TEST_F(HostConfigTest, UnwritableDirectoryIsReported) {
  // With a plain file named deep, the host file's directories can be neither entered nor created.
  dir.write("deep", "a file where a directory belongs");
  auto store = open();
#ifdef _WIN32
  // Windows reports a path through a file as a path not found: the store
  // starts as for a missing file, with the default repository.
  EXPECT_EQ(store->PluginRepos().size(), 1u);
#else
  // The failure is not reported as a missing file here, so the default repository is not filled
  // in.
  EXPECT_EQ(store->PluginRepos().size(), 0u);
#endif
  EXPECT_FALSE(store->LoadSettings());
  EXPECT_FALSE(store->SetLocale("de_DE"));
  // The new value stays in memory although it could not be saved.
  EXPECT_EQ(store->Locale(), "de_DE");
}

TEST(CompareVersionTest, ComparesComponentsAsText) {
  struct Case {
    std::string a;
    std::string b;
    int expected;
  };
  // In "1." the part after the dot is an empty component, which is not "0", so it ranks above "1".
  // An empty version counts as one empty component and sorts before "0". Likewise "1.00" ranks
  // above "1.0", because "00" and "0" are compared as text.
  const Case cases[] = {
      {"1.0", "1", 0},       {"1.0.1", "1", 1},   {"1", "1.0.0.2", -1}, {"0.10", "0.9", -1},
      {"2", "10", 1},        {"1.2.3", "1.2.3", 0}, {"1", "1.0.0", 0},  {"6.7.0", "6.11.2", 1},
      {"1.00", "1.0", 1},    {"", "", 0},         {"1", "", 1},         {"", "0", -1},
      {"1.0.x", "1", 1},     {"1.", "1", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST_F(HostConfigTest, MinimumVersion) {
  struct Case {
    std::string minimum;
    std::string version;
    bool enough;
  };
  // The version 6.7 meets 6.7.0 because the extra component is "0". The version 6.10.0 does not,
  // since "10" sorts before "7".
  const Case cases[] = {
      {"", "0.0.1", true},   {"", "", true},         {"6.7.0", "6.7", true},
      {"6.7.0", "6.8.0", true}, {"6.7.0", "6.6.9", false}, {"6.7.0", "6.10.0", false},
  };
  for (const auto& c : cases) {
    writeHostFile(R"({"MinCliVersion":")" + c.minimum + "\"}");
    auto store = open();
    EXPECT_EQ(store->IsMinCliVersion(c.version), c.enough) << c.version << " against " << c.minimum;
  }
}

TEST_F(HostConfigTest, DiskPersistorTellsAMissingFileApart) {
  DiskPersistor persistor(path());
  CorvalaConfigData data;
  auto missing = persistor.Load(data);
  ASSERT_FALSE(missing);
  // This flag decides whether a store creates the file or leaves it alone, so the null file below
  // must not set it.
  EXPECT_TRUE(missing.error().notFound);

  writeHostFile("null");
  auto null = persistor.Load(data);
  ASSERT_FALSE(null);
  EXPECT_FALSE(null.error().notFound);

  data.Locale = "fr_FR";
  ASSERT_TRUE(persistor.Save(data));
  CorvalaConfigData loaded;
  ASSERT_TRUE(persistor.Load(loaded));
  EXPECT_EQ(loaded.Locale, "fr_FR");
  // An unset list is saved as null and must come back as unset, not as an empty list.
  EXPECT_FALSE(loaded.PluginRepos.has_value());
}

// Counts the calls and keeps the record in memory.
struct PersistorLog {
  // Atomic so that the counts stay exact if calls arrive from several threads. The plain flags are
  // set before the store is opened and are not changed afterwards.
  std::atomic<int> loads{0};
  std::atomic<int> saves{0};
  bool fileMissing = false;
  bool loadFails = false;
  bool saveFails = false;
};

// Stands in for the disk. A successful load sets only Locale, and a save discards its argument, so
// changes are visible solely through the store's own record.
class FakePersistor final : public Persistor {
 public:
  explicit FakePersistor(PersistorLog& log) : log_(log) {}
  LoadStatus Load(CorvalaConfigData& data) override {
    ++log_.loads;
    if (log_.fileMissing) return std::unexpected(ReadError{base::Error("open config.json: missing"), true});
    if (log_.loadFails) return std::unexpected(ReadError{base::Error("read config.json: broken"), false});
    data.Locale = "fr_FR";
    return {};
  }
  base::Status Save(const CorvalaConfigData&) override {
    ++log_.saves;
    if (log_.saveFails) return base::fail("write config.json: full");
    return base::ok();
  }

 private:
  // A reference, because the store owns the fake and the test still has to read the counts.
  PersistorLog& log_;
};

// Keeps the log in the fixture, where it outlives the stores that the tests hold as local
// variables.
class StoreWithFakeTest : public HostConfigTest {
 protected:
  std::unique_ptr<coreConfig> openFake() {
    return std::make_unique<coreConfig>(std::make_unique<FakePersistor>(log),
                                        std::make_unique<CFSession>(CFSessionFilePath()));
  }
  PersistorLog log;
};

TEST_F(StoreWithFakeTest, LoadFailureIsNotFollowedByASave) {
  log.loadFails = true;
  auto store = openFake();
  store->Locale();
  store->PluginRepos();
  EXPECT_EQ(store->LoadSettings(), base::fail("read config.json: broken"));
  // Two getters and LoadSettings share a single attempt; a failed load is not tried again.
  EXPECT_EQ(log.loads, 1);
  EXPECT_EQ(log.saves, 0);
}

TEST_F(StoreWithFakeTest, FailedSaveOfTheDefaultIsReportedOnce) {
  log.fileMissing = true;
  log.saveFails = true;
  auto store = openFake();
  // The default record is in memory before its save is tried, so the entry is there despite the
  // failure.
  EXPECT_EQ(store->PluginRepos().size(), 1u);
  store->Locale();
  // Asking twice shows that the kept error is returned again; the counts below show that neither
  // the load nor the save is repeated.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(store->LoadSettings(), base::fail("write config.json: full"));
  EXPECT_EQ(log.loads, 1);
  EXPECT_EQ(log.saves, 1);
}

// The readers and the writer race for the first load, and the counts checked at the end prove that
// one load served them.
TEST_F(StoreWithFakeTest, ConcurrentReadersAndAWriterLoadOnce) {
  writeCFFile(R"({"Target":"https://api.example.com","ApiVersion":"2.54.0","AccessToken":"bearer x"})");
  auto store = openFake();
  constexpr int kWrites = 100;
  // The threads record failures in atomics, and the expectations are checked after they have been
  // joined.
  std::atomic<bool> inconsistent{false};
  std::atomic<int> failedWrites{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      size_t seen = 0;
      for (int i = 0; i < 300; ++i) {
        const size_t now = store->PluginRepos().size();
        // The writer only appends, so a list shorter than the one seen before would mean a reader
        // got an inconsistent record.
        if (now < seen || store->Locale() != "fr_FR" || !store->HasAPIEndpoint() || !store->LoadSettings()) {
          inconsistent = true;
        }
        seen = now;
        store->PluginRepo("repo-7");
        store->CliInfoEndpoint();
      }
    });
  }
  std::thread writer([&] {
    for (int i = 0; i < kWrites; ++i) {
      if (!store->SetPluginRepo({"repo-" + std::to_string(i), "https://r.example"})) ++failedWrites;
    }
  });
  for (auto& t : readers) t.join();
  writer.join();

  EXPECT_FALSE(inconsistent);
  EXPECT_EQ(log.loads, 1);
  // The fake's load succeeds, so no default record is saved and the count equals the number of
  // writes.
  EXPECT_EQ(log.saves, kWrites);
  // The fake's load sets no repositories, so the list holds exactly the 100 appended entries; a
  // lost update would make it shorter.
  EXPECT_EQ(store->PluginRepos().size(), static_cast<size_t>(kWrites));
  EXPECT_TRUE(store->PluginRepo("REPO-7").second);
  EXPECT_EQ(failedWrites, 0);
}

}  // namespace
}  // namespace config
