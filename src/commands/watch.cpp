#include "commands/watch.h"

#include <iostream>
#include <thread>

#include "render/time_text.h"

namespace commands {

void startPolling(std::chrono::milliseconds interval, std::function<bool()> poll) {
  std::thread([interval, poll = std::move(poll)] {
    do {
      std::this_thread::sleep_for(interval);
    } while (!poll());
  }).detach();
}

std::optional<std::string> awaitNews(WaitOverChannel& channel, base::Duration wait) {
  return channel.receiveFor(std::chrono::nanoseconds(std::max<int64_t>(0, wait.nanoseconds())));
}

std::string elapsedText(std::chrono::steady_clock::time_point startTime) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - startTime);
  return render::FormatTimeRemaining(base::Duration(elapsed.count()));
}

void writeStdout(std::string_view text) { std::cout << text << std::flush; }

}  // namespace commands
