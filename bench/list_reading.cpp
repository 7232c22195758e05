// Where the time of reading a long deployment list goes, stage by stage,
// on a stored answer: the frame of members alone, each member parsed, each
// member read into a summary, the summaries kept by key, and the list's
// rows made of them. Prints the median milliseconds of each stage over the
// rounds.
//
//   sorvane-bench-list FILE [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/json_fast.h"
#include "base/padded_text.h"
#include "commands/list_reading.h"
#include "commands/list_row.h"
#include "model/deployment.h"

namespace {

namespace fast = base::json::fast;

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The median milliseconds of `stage`, which returns how many members it saw.
double timed(int rounds, size_t expected, const std::function<size_t()>& stage) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const size_t seen = stage();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (seen != expected) {
      std::fprintf(stderr, "sorvane-bench-list: a stage saw %zu members of %zu\n", seen, expected);
      std::exit(1);
    }
    times.push_back(took.count());
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sorvane-bench-list FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  const base::PaddedText body(read.str());  // as the client hands it over

  auto countMembers = [&] {
    fast::Members all(body);
    std::string_view key;
    fast::Element value;
    size_t seen = 0;
    while (all.next(key, value)) ++seen;
    return seen;
  };
  const size_t members = countMembers();
  std::printf("%zu members, %.1f MiB\n", members, static_cast<double>(body.size()) / (1 << 20));

  const double parsed = timed(rounds, members, countMembers);
  const double decoded = timed(rounds, members, [&] {
    size_t seen = 0;
    fast::readMembers<model::DeploySummary>(body, [&](std::string_view, model::DeploySummary&&) { ++seen; });
    return seen;
  });
  const double kept = timed(rounds, members, [&] {
    commands::KeyedSummaries<bool> keys([](model::DeploySummary&& ds) { return ds.Status == "COMPLETED"; });
    (void)commands::readSummaries(body, commands::Reading::Fastest, keys);
    return keys.kept().size();
  });
  const base::Time now = base::now();
  const double rows = timed(rounds, members, [&] {
    terminal::CellRows cells;
    commands::KeyedSummaries<size_t> keys([&](model::DeploySummary&& ds) {
      const size_t row = cells.addRow();
      commands::addListRow(cells, ds, now);
      return row;
    });
    (void)commands::readSummaries(body, commands::Reading::Fastest, keys);
    return keys.kept().size();
  });
  std::printf("frame and parse of each member  %8.2f ms\n", parsed);
  std::printf("  ... and read into summaries   %8.2f ms\n", decoded);
  std::printf("  ... and kept by key           %8.2f ms\n", kept);
  std::printf("  ... and made into rows        %8.2f ms\n", rows);
}
