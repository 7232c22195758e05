#pragma once
// The dispatcher: finds the command of the environment's first argument,
// runs it as the command task under its time limit and returns how the
// process is to end.

#include <span>

#include "base/ending.h"
#include "commands/environment.h"
#include "commands/registry.h"

namespace commands {

base::Ending dispatch(CommandEnv env, std::span<const CommandEntry> registry);

}  // namespace commands
