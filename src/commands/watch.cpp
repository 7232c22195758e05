#include "commands/watch.h"

#include <memory>
#include <thread>
#include <utility>
#include <variant>

#include "base/channel.h"
#include "commands/straight_output.h"
#include "render/time_text.h"
#include "terminal/color.h"

namespace commands {
namespace {

// What the polling task tells the command task: the wait is over, a read
// failed (the line to write after "FAILED"), or the command ends.
struct WaitOver {
  std::string news;
};
struct ReadFailed {
  std::string line;
};
using PollNews = std::variant<WaitOver, ReadFailed, base::Ending>;

std::optional<PollNews> pollOnce(CommandTask& cmd, const Session& session, const WatchPlan& plan) {
  auto lookup = cmd.getDeploymentByLabelOrId(session, plan.idOrLabel);
  if (!lookup) return lookup.error();
  const auto& [deployment, error] = *lookup;
  if (error) return ReadFailed{plan.readFailureLine(error->text())};
  if (auto news = plan.seen(deployment)) return WaitOver{std::move(*news)};
  return std::nullopt;
}

void startPolling(CommandTask& cmd, Session session, WatchPlan plan, std::shared_ptr<base::Chan<PollNews>> channel) {
  std::thread([&cmd, session = std::move(session), plan = std::move(plan), channel = std::move(channel)] {
    for (;;) {
      std::this_thread::sleep_for(cmd.env().pollInterval);
      std::optional<PollNews> news;
      try {
        news = pollOnce(cmd, session, plan);
      } catch (...) {
        news = endingOfEscapedException();
      }
      if (news) {
        channel->send(std::move(*news));
        return;
      }
    }
  }).detach();
}

}  // namespace

OrEnding<std::optional<std::string>> watchDeployment(CommandTask& cmd, const Session& session, WatchPlan plan) {
  const base::Duration wait = plan.wait;
  auto channel = std::make_shared<base::Chan<PollNews>>();
  startPolling(cmd, session, std::move(plan), channel);
  auto news = channel->receiveFor(std::chrono::nanoseconds(std::max<int64_t>(0, wait.nanoseconds())));
  if (!news) return std::optional<std::string>();
  if (auto* over = std::get_if<WaitOver>(&*news)) return std::optional<std::string>(std::move(over->news));
  if (auto* failed = std::get_if<ReadFailed>(&*news)) {
    cmd.ui().Say("%s", {terminal::FailureColor("FAILED")});
    writeStraightToStdout(failed->line);
    return std::unexpected(base::Ending(1));
  }
  return std::unexpected(std::get<base::Ending>(*news));
}

std::string elapsedText(std::chrono::steady_clock::time_point startTime) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - startTime);
  return render::FormatTimeRemaining(base::Duration(elapsed.count()));
}

}  // namespace commands
