#pragma once
// Where the simulator reads the time; tests hand in a clock they move.

#include "base/rfc3339.h"

namespace sim {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual base::Time now() const = 0;
};

class SystemClock final : public Clock {
 public:
  base::Time now() const override { return base::now(); }
};

}  // namespace sim
