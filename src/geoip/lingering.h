// Home of tasks whose caller no longer waits for them (the losers of a race).
// Their stop has been requested; they end on their own within a moment. The
// registry joins the finished ones as new ones arrive and whatever is left at
// program exit, so no task outlives the process's global state.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace corvane::geoip {

// `done` is set by the task as its very last action.
void adoptLingering(std::jthread task, std::shared_ptr<std::atomic<bool>> done);

}  // namespace corvane::geoip
