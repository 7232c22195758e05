#pragma once
// What a command runs with: the facts of the host session it needs and the
// UI it speaks through. Run builds one from the host's context; a test
// builds its own, with its doubles.

#include <chrono>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "terminal/ui.h"

namespace commands {

struct CommandEnv {
  terminal::UI* ui = nullptr;  // never null once a command runs
  std::string accessToken{};
  std::string apiEndpoint{};
  std::string orgName{};
  std::string userName{};
  std::vector<std::string> args{};  // the command word first
  // The time between two reads of a watched deployment (check-phase,
  // check-status).
  std::chrono::nanoseconds pollInterval = std::chrono::seconds(10);
};

// The environment of a command the host asked for. The token is added to
// what every writer hides before anything can print it.
CommandEnv environmentOf(plugin::PluginContext& context, std::vector<std::string> args, terminal::UI& ui);

}  // namespace commands
