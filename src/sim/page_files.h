#pragma once
// The web page's files, built into the simulator from src/sim/ui/.

#include <span>
#include <string_view>

namespace sim {

struct PageFile {
  std::string_view name;
  std::string_view contentType;
  std::string_view body;
};

std::span<const PageFile> pageFiles();

}  // namespace sim
