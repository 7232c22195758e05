#include "run_process.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <mutex>

#include "platform/platform.h"
#include "platform/process.h"
#include "testing/without_root.h"

namespace testing_support {
namespace {

// setpriv (util-linux, on every Debian system) gives up root before the
// program runs: no supplementary groups, then group and user nobody.
std::vector<std::string> withoutRoot(const std::vector<std::string>& argv) {
  std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobodyUid),
                                      "--regid=" + std::to_string(kNobodyGid), "--clear-groups", "--"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// WINE names another Wine than Debian's.
std::string wineLoader() {
  std::string wine = platform::getEnv("WINE");
  return wine.empty() ? "/usr/lib/wine/wine64" : wine;
}

// A Windows program runs under Wine with the address layout fixed: Debian's
// Wine has no preloader, and about one process in 700 otherwise finds the C
// library's heap where Windows keeps its shared user data and ends before
// any of its code runs (scripts/lib/wine.sh says more).
std::vector<std::string> underWine(const std::vector<std::string>& argv) {
  std::vector<std::string> wrapped = {"/usr/bin/setarch", "-R", wineLoader()};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// Wine hides HOME from Windows programs and sets USERPROFILE, HOMEDRIVE
// and HOMEPATH to the Wine user's own directory, whatever they were. So a
// Windows program gets the home the test chose through the variables that
// name the two configuration directories: CORVALA_HOME, unless the test
// set it, and CF_HOME, unless the test set it. CF_HOME names the
// directory holding ".cf" for the session reader, but the directory holding
// "config.json" itself for the reader of the space and locale: a link
// HOME/config.json to .cf/config.json serves both.
std::map<std::string, std::optional<std::string>> windowsEnvironment(
    std::map<std::string, std::optional<std::string>> env) {
  if (auto home = env.find("HOME"); home != env.end() && home->second && !home->second->empty()) {
    const std::filesystem::path dir = *home->second;
    if (!env.contains("CORVALA_HOME") || !env["CORVALA_HOME"]) env["CORVALA_HOME"] = dir.string();
    if (!env.contains("CF_HOME") || !env["CF_HOME"]) {
      env["CF_HOME"] = dir.string();
      std::error_code ignored;
      if (!std::filesystem::exists(std::filesystem::symlink_status(dir / "config.json", ignored))) {
        std::filesystem::create_symlink(".cf/config.json", dir / "config.json", ignored);
      }
    }
  }
  env["WINEDEBUG"] = "-all";
  // Wine keeps its prefix under HOME unless told: this process's one.
  std::string prefix = platform::getEnv("WINEPREFIX");
  if (prefix.empty()) prefix = platform::getEnv("HOME") + "/.wine";
  env["WINEPREFIX"] = prefix;
  return env;
}

// Wine's server and its own services start with the first Windows program
// that finds no server running, and keep that program's standard handles
// open for as long as they live: the test's pipes would end only when the
// server does, long after the program (tests/wine_server_pipe.sh). So they
// start once, before the test's first Windows program, with none of the
// test's descriptors, and stay five minutes after the last program, longer
// than any quiet spell of a test.
void startWineOnce(const std::map<std::string, std::optional<std::string>>& env) {
  static std::once_flag once;
  std::call_once(once, [&] {
    platform::SpawnOptions quiet;
    quiet.env = env;
    quiet.input = quiet.output = quiet.error = platform::ChildStream::nullDevice();
    const std::string server = std::filesystem::path(wineLoader()).parent_path() / "wineserver";
    if (auto child = platform::spawnProcess(server, {server, "-p300"}, quiet)) (void)child->wait();
    const auto services = underWine({"cmd.exe", "/c", "exit", "0"});
    if (auto child = platform::spawnProcess(services[0], services, quiet)) (void)child->wait();
  });
}

// When Wine fails to bring up a new process, it dies in Wine's own start-up,
// before any of the program's code, and the parent's CreateProcess reports
// ERROR_INTERNAL_ERROR (1359). Seen from a host that starts the plugin, the
// plugin never ran, so running the same command again is exact. With the
// layout fixed it should not happen: each retry says so on standard error.
bool wineCouldNotStartChild(const ProcessResult& result) {
  return result.status == 1 && result.err.find("fork/exec ") != std::string::npos &&
         result.err.find(": error 1359\n") != std::string::npos;
}

ProcessResult runOnce(const std::vector<std::string>& program, const ProcessOptions& options) {
  ProcessResult result;
  const bool windows = program[0].ends_with(".exe");
  std::vector<std::string> argv = windows ? underWine(program) : program;
  if (options.withoutRoot && ::geteuid() == 0) argv = withoutRoot(argv);
  // The child leads a group of its own, so that the kill at the time limit
  // reaches whatever it started too.
  platform::SpawnOptions spawn;
  spawn.env = windows ? windowsEnvironment(options.env) : options.env;
  if (windows) startWineOnce(spawn.env);
  spawn.input = platform::ChildStream::pipe(options.input);
  spawn.output = options.outputFile.empty() ? platform::ChildStream::pipe()
                                            : platform::ChildStream::file(options.outputFile);
  spawn.error = platform::ChildStream::pipe();
  spawn.ownProcessGroup = true;
  platform::ChildStream* standard[] = {&spawn.input, &spawn.output, &spawn.error};
  for (int fd : options.closed) {
    if (fd < 0 || fd > 2) {
      result.err = "only standard descriptors can be closed, not " + std::to_string(fd);
      return result;
    }
    *standard[fd] = platform::ChildStream::closed();
  }

  const auto start = std::chrono::steady_clock::now();
  auto child = platform::spawnProcess(argv[0], argv, spawn);
  if (!child) {
    result.err = child.error().text();
    return result;
  }
  auto collected = child->collect(start + options.limit);
  result.out = std::move(collected.output);
  result.err = std::move(collected.error);
  if (collected.timedOut) {
    child->kill();
    result.timedOut = true;
  }
  auto status = child->wait();
  result.elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (status) result.status = *status;
  return result;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& program, const ProcessOptions& options) {
  const bool windows = program[0].ends_with(".exe");
  ProcessResult result = runOnce(program, options);
  for (int attempt = 1; windows && attempt < 3 && wineCouldNotStartChild(result); ++attempt) {
    std::cerr << "run_process: Wine could not start the plugin (1359) for " << program[0] << "; once more\n";
    result = runOnce(program, options);
  }
  return result;
}

}  // namespace testing_support
