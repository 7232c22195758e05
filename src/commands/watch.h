#pragma once
// What check-phase and check-status share: a polling task that reads the
// watched deployment after every poll interval, and the command task's
// wait for its news.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/duration.h"
#include "commands/command_task.h"
#include "model/deployment.h"

namespace commands {

struct WatchPlan {
  std::string idOrLabel;  // the deployment as the user named it
  base::Duration wait;    // how long the command task waits for news
  // The line written after "FAILED" when a read fails with `error`.
  std::function<std::string(const std::string& error)> readFailureLine;
  // Shown each fresh record; returns the news once it is what the command
  // waits for.
  std::function<std::optional<std::string>(const model::Deployment&)> seen;
};

// Starts the polling task and waits for it. Returns the news when the wait
// ended in time, nothing when it ran out. A failed read ends the command
// with status 1 after "FAILED" and the plan's line; an answer that cannot
// be decoded ends it as any command's does.
//
// The polling task is never stopped: after a time-out it keeps polling
// until the process ends, so everything it uses is owned by the task (and
// `cmd`, which lives until the process ends).
OrEnding<std::optional<std::string>> watchDeployment(CommandTask& cmd, const Session& session, WatchPlan plan);

// The time since the wait began, in the form of the refresh lines.
std::string elapsedText(std::chrono::steady_clock::time_point startTime);

}  // namespace commands
