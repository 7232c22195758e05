// sorvane-sim: a local stand-in for the Sorvane service.

#include <csignal>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>

#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "sim/options.h"
#include "sim/server.h"

namespace {

void fatal(const std::string& message) {
  platform::endProcess(base::Ending(2, "sorvane-sim: " + message + "\n", base::Stream::Error));
}

void loadFaults(const std::string& path, sim::FaultTable& faults) {
  if (path.empty()) return;
  auto text = platform::readFile(path);
  if (!text) fatal(text.error().message);
  auto rules = sim::parseFaultRules(*text);
  if (!rules) fatal(path + ": " + rules.error().message);
  for (auto& rule : *rules) faults.add(std::move(rule));
}

void writePortFile(const std::string& path, int port) {
  if (path.empty()) return;
  // Written whole under another name first, so a reader never sees half.
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << port << "\n";
    if (!out) fatal("cannot write " + partial);
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) fatal("cannot write " + path);
}

// The signals are blocked in every thread and taken by one waiter, which
// stops the server; the main thread then leaves serve() and exits normally.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = sim::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) fatal(options.error().message + "\n" + sim::usage());
  if (options->help) {
    (void)platform::standardOutput().Write(sim::usage());
    return 0;
  }
  const sigset_t signals = stopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::mutex logMutex;
  if (!options->quiet) {
    options->server.log = [&logMutex](const std::string& line) {
      std::lock_guard lock(logMutex);
      (void)platform::standardError().Write(line + "\n");
    };
  }
  // Idle clients each hold a connection; with the common limit of 1024
  // files, a thousand of them would leave none for a new request.
  sim::raiseOpenFileLimit();
  sim::SystemClock clock;
  sim::Engine engine(clock, options->engine);
  sim::FaultTable faults;
  loadFaults(options->faultsFile, faults);
  if (auto seeded = sim::seedDeployments(engine, options->seedSpace, options->seedCount); !seeded) {
    fatal(seeded.error().message);
  }
  sim::Server server(engine, faults, options->server);
  auto port = server.bind();
  if (!port) fatal(port.error().message);
  writePortFile(options->portFile, *port);
  std::string started = "sorvane-sim listening on " + std::string(server.isHttps() ? "https" : "http") + "://" +
                        options->server.host + ":" + std::to_string(*port) + "\n";
  if (const std::string page = server.uiAddress(); !page.empty()) started += "web page: " + page + "\n";
  (void)platform::standardOutput().Write(started);

  std::thread waiter([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });
  server.serve();
  // serve() may also end on its own; wake the waiter so it can be joined.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  (void)platform::standardError().Write("sorvane-sim: stopped\n");
  return 0;
}
