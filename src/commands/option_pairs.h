#pragma once
// What the commands' own options share: every option has a long and a
// short name bound to the same value, and a few help texts recur.

#include <string>
#include <string_view>
#include <type_traits>

#include "base/flag.h"

namespace commands {

inline constexpr std::string_view kShorthand = " (shorthand)";

template <class T, class D>
void both(base::FlagSet& flags, T* target, std::string_view longName, std::string_view shortName, D value,
          const std::string& usage, const std::string& shortUsage) {
  if constexpr (std::is_same_v<T, bool>) {
    flags.BoolVar(target, longName, value, usage);
    flags.BoolVar(target, shortName, value, shortUsage);
  } else {
    flags.StringVar(target, longName, std::string(value), usage);
    flags.StringVar(target, shortName, std::string(value), shortUsage);
  }
}

// The usual pair: the short name's help is the long one's plus " (shorthand)".
template <class T, class D>
void both(base::FlagSet& flags, T* target, std::string_view longName, std::string_view shortName, D value,
          const std::string& usage) {
  both(flags, target, longName, shortName, value, usage, usage + std::string(kShorthand));
}

const std::string& quietHelp();
const std::string& waitHelp();
const std::string& forceShortHelp();
// The sentence on how times may be written.
const std::string& timeFashion();

}  // namespace commands
