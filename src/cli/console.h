// Unbuffered-looking writes to the two streams: each message is flushed at
// once so progress lines and warnings interleave as they happen.
#pragma once

#include <cstdio>
#include <string>

namespace corvane {

inline void writeTo(FILE* f, const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), f);
  std::fflush(f);
}
inline void out(const std::string& s) { writeTo(stdout, s); }
inline void errOut(const std::string& s) { writeTo(stderr, s); }

}  // namespace corvane
