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

// Runs fn(&err) on a task of its own; returns its record and error, or no
// record and "timeout após <limit>" when the limit passes first.
template <class T>
Guarded<T> withTimeout(Duration limit, std::function<T(std::string*)> fn) {
  struct Slot {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::optional<T> value;
    std::string error;
  };
  auto slot = std::make_shared<Slot>();
  // The task keeps its own reference to the slot and its own copy of fn, so
  // it never touches memory of a caller that has already moved on.
  std::thread([slot, fn = std::move(fn)] {
    std::string err;
    T v = fn(&err);
    std::lock_guard<std::mutex> lk(slot->m);
    slot->value = std::move(v);
    slot->error = std::move(err);
    slot->done = true;
    slot->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lk(slot->m);
  if (!slot->cv.wait_for(lk, limit, [&] { return slot->done; })) {
    return Guarded<T>{std::nullopt, "timeout após " + goDuration(limit)};
  }
  return Guarded<T>{std::move(slot->value), std::move(slot->error)};
}

}  // namespace corvane
