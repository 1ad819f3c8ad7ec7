#include "base/cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace corvane::cleanup {

namespace {

constexpr int kGroups = 128;
std::atomic<pid_t> groups[kGroups];

// A slot is free (0), being filled or emptied (1), or holds a path (2).
constexpr int kTemps = 16;
constexpr size_t kPathMax = 4096;
std::atomic<int> tempState[kTemps];
char tempPath[kTemps][kPathMax];

void onSignal(int sig) {
  // Only async-signal-safe calls from here on.
  for (auto& g : groups) {
    pid_t p = g.load();
    if (p > 0) ::kill(-p, SIGKILL);
  }
  for (int i = 0; i < kTemps; ++i)
    if (tempState[i].load() == 2) ::unlink(tempPath[i]);
  ::_exit(128 + sig);
}

}  // namespace

void addChildGroup(pid_t pgid) {
  for (auto& g : groups) {
    pid_t none = 0;
    if (g.compare_exchange_strong(none, pgid)) return;
  }
}

void removeChildGroup(pid_t pgid) {
  for (auto& g : groups) {
    pid_t want = pgid;
    if (g.compare_exchange_strong(want, 0)) return;
  }
}

bool addTempFile(const std::string& path) {
  if (path.size() >= kPathMax) return false;
  for (int i = 0; i < kTemps; ++i) {
    int free = 0;
    if (!tempState[i].compare_exchange_strong(free, 1)) continue;
    std::memcpy(tempPath[i], path.c_str(), path.size() + 1);
    tempState[i].store(2);
    return true;
  }
  return false;
}

void removeTempFile(const std::string& path) {
  for (int i = 0; i < kTemps; ++i) {
    int held = 2;
    if (!tempState[i].compare_exchange_strong(held, 1)) continue;
    if (path == tempPath[i]) {
      tempState[i].store(0);
      return;
    }
    tempState[i].store(2);
  }
}

void installSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace corvane::cleanup
