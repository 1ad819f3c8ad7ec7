// A small request context: a stop token for cancellation plus an optional
// deadline. Derived contexts only ever shorten the deadline, so a caller's
// earlier limit also bounds everything below it.
#pragma once

#include <algorithm>
#include <chrono>
#include <stop_token>

#include "base/json_writer.h"  // Duration

namespace corvane {

struct Context {
  using Clock = std::chrono::steady_clock;
  std::stop_token stop;
  Clock::time_point deadline = Clock::time_point::max();

  // This context with a deadline `d` from now, unless the current one is earlier.
  Context withLimit(Duration d) const {
    Context c = *this;
    auto t = Clock::now() + std::chrono::duration_cast<Clock::duration>(d);
    if (t < c.deadline) c.deadline = t;
    return c;
  }
  // The time a request may take: `own`, cut to what is left of the deadline
  // (zero or negative when the deadline has passed).
  Duration limit(Duration own) const {
    if (deadline == Clock::time_point::max()) return own;
    return std::min<Duration>(own, std::chrono::duration_cast<Duration>(deadline - Clock::now()));
  }
  bool done() const { return stop.stop_requested() || Clock::now() >= deadline; }
  // Why done() is true, in the usual wording.
  const char* doneReason() const { return stop.stop_requested() ? "context canceled" : "context deadline exceeded"; }
};

}  // namespace corvane
