#pragma once
// How the process ends: its exit status, and a last text for one of the
// standard streams. Commands hand an ending back to the one place that
// writes it and ends the process (platform::endProcess).

#include <string>
#include <utility>

namespace base {

enum class Stream { Output, Error };

struct Ending {
  Ending() = default;
  explicit Ending(int exitStatus, std::string lastText = {}, Stream to = Stream::Output)
      : status(exitStatus), text(std::move(lastText)), stream(to) {}

  int status = 0;
  std::string text;  // written as it stands, no line end added
  Stream stream = Stream::Output;

  bool operator==(const Ending&) const = default;
};

}  // namespace base
