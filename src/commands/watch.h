#pragma once
// What check-phase and check-status share: the polling task's rhythm and
// the wait for its news.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "base/duration.h"

namespace commands {

// The fixed time between two reads of the watched deployment.
inline constexpr std::chrono::seconds kPollInterval{10};

using WaitOverChannel = base::Chan<std::string>;

// Runs `poll` on a detached task after every `interval` until it returns
// true. The task is never stopped: after a time-out it keeps polling until
// the process ends, so everything it uses is owned by the task.
void startPolling(std::chrono::milliseconds interval, std::function<bool()> poll);

// The text the polling task sent, or nothing when `wait` ran out first.
std::optional<std::string> awaitNews(WaitOverChannel& channel, base::Duration wait);

// The time since the wait began, in the form of the refresh lines.
std::string elapsedText(std::chrono::steady_clock::time_point startTime);

// Written straight to standard output, not through the UI.
void writeStdout(std::string_view text);

}  // namespace commands
