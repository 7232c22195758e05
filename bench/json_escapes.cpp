// Times the decoding of a document whose one string is nothing but escapes
// ({"Name":"\n\n..."}, 1 MB by default): the cost must grow with the size,
// not with its square. Prints the median milliseconds of the rounds.
//
//   sorvane-bench-json [BYTES] [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"

namespace {

struct Named {
  std::string Name;

  static constexpr std::string_view kJsonGoType = "main.Named";
  static void jsonFields(auto& r, auto& f) { f("Name", "Name", r.Name); }
};

}  // namespace

int main(int argc, char** argv) {
  const size_t bytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  std::string document = "{\"Name\":\"";
  while (document.size() + 2 < bytes) document += "\\n";
  document += "\"}";

  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    Named named;
    const auto start = std::chrono::steady_clock::now();
    const auto decoded = base::json::Decode(document, named);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!decoded || named.Name.size() != (document.size() - 11) / 2) {
      std::fprintf(stderr, "sorvane-bench-json: the document did not decode as it should\n");
      return 1;
    }
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.3f\n", times[times.size() / 2]);
}
