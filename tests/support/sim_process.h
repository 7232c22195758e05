#pragma once
// Test helper: a real sorvane-sim process on a free port of 127.0.0.1,
// stopped with SIGTERM when dropped.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testing/temp_dir.h"

namespace testing_support {

class SimProcess {
 public:
  // Starts the simulator with `extraArgs` after the port settings. Returns
  // null and fills `error` when it does not come up within a few seconds.
  static std::unique_ptr<SimProcess> start(const std::vector<std::string>& extraArgs, std::string* error);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (https when started with a certificate).
  std::string endpoint() const;
  // Sends SIGTERM and waits; the exit status, or 128 + signal.
  int stop();
  bool running() const { return child_.has_value(); }
  // What the simulator wrote to its standard error so far: one line per
  // request, then its farewell.
  std::string log() const;

 private:
  SimProcess() = default;

  TempDir dir_;
  std::optional<platform::Child> child_;
  int port_ = -1;
  bool https_ = false;
  int exitStatus_ = -1;
};

}  // namespace testing_support
