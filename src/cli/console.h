// Unbuffered-looking writes to the two streams: each message is flushed at
// once so progress lines and warnings interleave as they happen.
//
// Everything written here passes the report sanitiser first: the messages
// carry texts from outside (the -url and -host values, the release notes of
// the update notice, the error bodies of the maker's servers), and no
// terminal escape or control character of theirs may reach the user's
// terminal. Only the program's own fixed texts that need colour use
// writeRaw.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "report/build.h"

namespace corvane {

// errno of the first failed write to standard output (0 = none): output the
// user asked for and never got (a full disk, a closed pipe) must not end in
// exit status 0.
inline std::atomic<int>& stdoutError() {
  static std::atomic<int> e{0};
  return e;
}

inline void writeRaw(FILE* f, const std::string& s) {
  errno = 0;
  size_t n = std::fwrite(s.data(), 1, s.size(), f);
  int rc = std::fflush(f);
  if ((n != s.size() || rc != 0) && f == stdout) {
    int e = errno ? errno : EIO;
    int none = 0;
    stdoutError().compare_exchange_strong(none, e);
  }
}
inline void writeTo(FILE* f, const std::string& s) { writeRaw(f, sanitizeStr(s)); }
inline void out(const std::string& s) { writeTo(stdout, s); }
inline void errOut(const std::string& s) { writeTo(stderr, s); }

// The program's own notices about delivery (a file saved, the webhook
// sent) go to standard output, unless that stream must carry the report or
// the JSON document alone (-json, -quiet): then to standard error, so a
// pipe into jq or a redirected report never gets them.
inline std::atomic<bool>& noticesOnStderr() {
  static std::atomic<bool> on{false};
  return on;
}
inline void notice(const std::string& s) { writeTo(noticesOnStderr() ? stderr : stdout, s); }
// Sets where notices go for one delivery, and puts it back after.
class NoticeStream {
 public:
  explicit NoticeStream(bool toStderr) : was_(noticesOnStderr().exchange(toStderr)) {}
  ~NoticeStream() { noticesOnStderr() = was_; }
  NoticeStream(const NoticeStream&) = delete;
  NoticeStream& operator=(const NoticeStream&) = delete;

 private:
  bool was_;
};

// Colour for the few coloured texts: only on a terminal, and never when
// the user asked for none (https://no-color.org: NO_COLOR set and not
// empty).
inline bool colourOnStderr() {
  const char* no = std::getenv("NO_COLOR");
  return ::isatty(STDERR_FILENO) == 1 && !(no && *no);
}

}  // namespace corvane
