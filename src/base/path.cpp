/*
 * Rewrites a path in one left-to-right pass, with a small rule set deciding which characters
 * separate parts and which one is written. A Windows path first has its volume name split off, so
 * ".." cannot eat into it. Joins skip leading empty parts, glue the rest with separators and leave
 * the tidying to the cleaning; the Windows join then checks whether gluing has formed a network
 * path. The system-dependent functions go through pointers chosen at compile time.
 */
#include "base/path.h"

#include <algorithm>
#include <vector>

namespace base {
namespace {

struct Rules {
  char separator;
  bool backslashSeparates;

  bool separates(char c) const { return c == '/' || (backslashSeparates && c == '\\'); }
};

constexpr Rules kSlash{'/', false};
constexpr Rules kWindows{'\\', true};

bool endsPart(const Rules& rules, std::string_view path, size_t i) {
  // The end test comes first because callers pass an index that may equal path.size().
  return i == path.size() || rules.separates(path[i]);
}

// Removes the last part written to `out`, never going before `floor`.
void dropLastPart(const Rules& rules, std::string& out, size_t floor) {
  // Needs out.size() > floor, which also keeps the subtraction from wrapping. The separator before
  // the part goes too: "a/b" becomes "a".
  size_t w = out.size() - 1;
  while (w > floor && out[w] != rules.separator) --w;
  out.resize(w);
}

// The cleaning of a path without its volume name.
std::string cleanRest(const Rules& rules, std::string_view path) {
  const bool rooted = !path.empty() && rules.separates(path[0]);
  std::string out = rooted ? std::string(1, rules.separator) : "";
  // out[0, dotdot) holds what ".." can no longer remove: the root or leading "../" parts.
  size_t dotdot = out.size();
  size_t r = out.size();
  while (r < path.size()) {
    if (rules.separates(path[r])) {
      ++r;
    } else if (path[r] == '.' && endsPart(rules, path, r + 1)) {
      ++r;
    } else if (path[r] == '.' && r + 1 < path.size() && path[r + 1] == '.' && endsPart(rules, path, r + 2)) {
      r += 2;
      // With "a/../../b", the first ".." removes "a"; the second finds nothing to remove, so it is
      // written and dotdot moves to 2, giving "../b". In a rooted path it is simply skipped.
      if (out.size() > dotdot) {
        dropLastPart(rules, out, dotdot);
      } else if (!rooted) {
        if (!out.empty()) out += rules.separator;
        out += "..";
        dotdot = out.size();
      }
    } else {
      // No separator is due at the very start or right after the root, which already ends in one.
      if (out.size() != (rooted ? 1u : 0u)) out += rules.separator;
      while (r < path.size() && !rules.separates(path[r])) out += path[r++];
    }
  }
  return out.empty() ? "." : out;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the leading volume name: "C:", or "\\host\share" of a
// network path; 0 when there is none.
size_t volumeNameLength(std::string_view path) {
  if (path.size() < 2) return 0;
  if (path[1] == ':' && isLetter(path[0])) return 2;
  const size_t size = path.size();
  if (size < 5 || !kWindows.separates(path[0]) || !kWindows.separates(path[1]) || kWindows.separates(path[2]) ||
      path[2] == '.') {
    return 0;
  }
  // Stopping before the last character keeps path[n] in range after the step past the separator.
  // For "\\host\share\x" the separator is found at 6 and the result is 12.
  for (size_t n = 3; n < size - 1; ++n) {
    if (!kWindows.separates(path[n])) continue;
    ++n;
    if (kWindows.separates(path[n]) || path[n] == '.') return 0;
    while (n < size && !kWindows.separates(path[n])) ++n;
    return n;
  }
  return 0;
}

std::string withBackslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

bool isNetworkPath(std::string_view path) { return volumeNameLength(path) > 2; }

template <class Parts>
std::vector<std::string_view> nonEmptyFromFirst(const Parts& parts) {
  // A leading empty part would turn "a" into "/a" once joined. Later empty parts only double a
  // separator, which cleaning removes. The views point into the caller's strings.
  auto first = std::find_if(parts.begin(), parts.end(), [](const auto& p) { return !p.empty(); });
  return std::vector<std::string_view>(first, parts.end());
}

std::string joined(std::span<const std::string_view> parts, char separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string joinSlash(std::span<const std::string_view> parts) {
  return parts.empty() ? "" : cleanSlashPath(joined(parts, '/'));
}

std::string joinWindows(std::span<const std::string_view> parts) {
  if (parts.empty()) return "";
  std::string path = cleanWindowsPath(joined(parts, '\\'));
  if (!isNetworkPath(path)) return path;
  const std::string head = cleanWindowsPath(parts[0]);
  // The first part was a network path by itself, so nothing was made up by joining.
  if (isNetworkPath(head)) return path;
  // "\" and "host\share" are two parts, not a network path.
  const std::string tail = cleanWindowsPath(joined(parts.subspan(1), '\\'));
  // For "\", "host", "share" this gives "\host\share". Cleaning never returns an empty string, so
  // back() is valid.
  return head.back() == '\\' ? head + tail : head + '\\' + tail;
}

#ifdef _WIN32
constexpr auto kJoinHere = joinWindows;
constexpr auto kCleanHere = cleanWindowsPath;
#else
constexpr auto kJoinHere = joinSlash;
constexpr auto kCleanHere = cleanSlashPath;
#endif

}  // namespace

std::string cleanSlashPath(std::string_view path) { return cleanRest(kSlash, path); }

std::string cleanWindowsPath(std::string_view path) {
  const size_t volume = volumeNameLength(path);
  const std::string_view rest = path.substr(volume);
  if (rest.empty()) {
    if (volume > 2) return withBackslashes(std::string(path));
    // Reached for an empty path, giving ".", and for a bare drive, giving "C:.".
    return std::string(path) + ".";
  }
  return withBackslashes(std::string(path.substr(0, volume))) + cleanRest(kWindows, rest);
}

std::string joinSlashPath(std::span<const std::string> parts) {
  auto from = nonEmptyFromFirst(parts);
  return joinSlash(from);
}

std::string joinWindowsPath(std::span<const std::string> parts) {
  auto from = nonEmptyFromFirst(parts);
  return joinWindows(from);
}

std::string cleanPath(std::string_view path) { return kCleanHere(path); }

std::string joinPath(std::initializer_list<std::string_view> parts) {
  auto from = nonEmptyFromFirst(parts);
  return kJoinHere(from);
}

std::string joinPath(std::span<const std::string> parts) {
  auto from = nonEmptyFromFirst(parts);
  return kJoinHere(from);
}

}  // namespace base
