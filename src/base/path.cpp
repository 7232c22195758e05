#include "base/path.h"

#include <algorithm>

namespace base {
namespace {

bool endsPart(std::string_view path, size_t i) { return i == path.size() || path[i] == '/'; }

// Removes the last part written to `out`, never going before `floor`.
void dropLastPart(std::string& out, size_t floor) {
  size_t w = out.size() - 1;
  while (w > floor && out[w] != '/') --w;
  out.resize(w);
}

template <class Parts>
std::string joinParts(const Parts& parts) {
  auto first = std::find_if(parts.begin(), parts.end(), [](const auto& p) { return !p.empty(); });
  if (first == parts.end()) return "";
  std::string joined;
  for (auto it = first; it != parts.end(); ++it) {
    if (it != first) joined += '/';
    joined += *it;
  }
  return cleanPath(joined);
}

}  // namespace

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::string out = rooted ? "/" : "";
  // out[0, dotdot) holds what ".." can no longer remove: the root or leading "../" parts.
  size_t dotdot = out.size();
  size_t r = out.size();
  while (r < path.size()) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && endsPart(path, r + 1)) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && endsPart(path, r + 2)) {
      r += 2;
      if (out.size() > dotdot) {
        dropLastPart(out, dotdot);
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        dotdot = out.size();
      }
    } else {
      if (out.size() != (rooted ? 1u : 0u)) out += '/';
      while (r < path.size() && path[r] != '/') out += path[r++];
    }
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) { return joinParts(parts); }

std::string joinPath(std::span<const std::string> parts) { return joinParts(parts); }

}  // namespace base
