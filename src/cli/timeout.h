// Time guard for the collectors that read the live system and could hang
// (a stuck NFS mount, a wedged netlink socket). The guarded task is not
// stopped; it owns everything it touches, so a late result is simply dropped.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/text.h"

namespace corvane {

template <class T>
struct Guarded {
  std::optional<T> value;
  std::string error;
};

namespace detail {
template <class T>
struct GuardSlot {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::optional<T> value;
  std::string error;
};

// Starts fn on a detached task of its own. The task keeps its own reference
// to the slot and its own copy of fn, so it never touches memory of a
// caller that has already moved on.
template <class T>
std::shared_ptr<GuardSlot<T>> startGuarded(std::function<T(std::string*)> fn) {
  auto slot = std::make_shared<GuardSlot<T>>();
  std::thread([slot, fn = std::move(fn)] {
    std::string err;
    T v = fn(&err);
    std::lock_guard<std::mutex> lk(slot->m);
    slot->value = std::move(v);
    slot->error = std::move(err);
    slot->done = true;
    slot->cv.notify_all();
  }).detach();
  return slot;
}

template <class T>
Guarded<T> awaitGuarded(GuardSlot<T>& slot, Duration limit) {
  std::unique_lock<std::mutex> lk(slot.m);
  if (!slot.cv.wait_for(lk, limit, [&] { return slot.done; }))
    return Guarded<T>{std::nullopt, "timeout após " + goDuration(limit)};
  return Guarded<T>{std::move(slot.value), std::move(slot.error)};
}
}  // namespace detail

// Runs fn(&err) on a task of its own; returns its record and error, or no
// record and "timeout após <limit>" when the limit passes first.
template <class T>
Guarded<T> withTimeout(Duration limit, std::function<T(std::string*)> fn) {
  auto slot = detail::startGuarded<T>(std::move(fn));
  return detail::awaitGuarded(*slot, limit);
}

// The same guard for a collector that is called again and again (one call
// per schedule sample). A read that hung (a stuck NFS mount, a FIFO in
// place of a file) seldom comes back, and each new call would leave one
// more task blocked for good. So while a call that outlived its limit is
// still running, no new one starts: the guard answers at once with that
// call's time-out. Once it has returned, the next call starts afresh (its
// late record is stale and dropped). Used by one thread at a time.
template <class T>
class RepeatedGuard {
 public:
  Guarded<T> run(Duration limit, std::function<T(std::string*)> fn) {
    if (hung_) {
      std::lock_guard<std::mutex> lk(hung_->m);
      if (!hung_->done) return Guarded<T>{std::nullopt, hungError_};
    }
    hung_.reset();
    auto slot = detail::startGuarded<T>(std::move(fn));
    Guarded<T> g = detail::awaitGuarded(*slot, limit);
    if (!g.value) {
      hung_ = std::move(slot);
      hungError_ = g.error;
    }
    return g;
  }

 private:
  std::shared_ptr<detail::GuardSlot<T>> hung_;
  std::string hungError_;
};

}  // namespace corvane
