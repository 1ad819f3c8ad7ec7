// The header callback libcurl calls with each line of a response head, fed
// a peer's head line by line as libcurl hands it over. Whatever the lines,
// the kept headers must be well formed, the first of a name must be the one
// found by name, and an endless head must stop at the cap instead of
// growing the header list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "net/http.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A kept header: a name without the colon, a value without surrounding
// blanks.
void checkHeader(const std::pair<std::string, std::string>& h) {
  const auto& [k, v] = h;
  if (k.empty() || k.find(':') != std::string::npos || k.find('\n') != std::string::npos) __builtin_trap();
  if (!v.empty() && (isBlank(v.front()) || isBlank(v.back()))) __builtin_trap();
}

// The state after one line the callback accepted (the headers kept before
// it were checked in their turn).
void checkHead(std::string_view line, const corvane::http::Response& r, const corvane::http::HeadProgress& p) {
  std::string bare(line);
  while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
  // A status line starts the head of a new response, with no headers yet.
  if (bare.rfind("HTTP/", 0) == 0 && (!r.headers.empty() || p.done)) __builtin_trap();
  if (bare.empty() && !p.done) __builtin_trap();
  if (!r.headers.empty()) checkHeader(r.headers.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // A leading '!' repeats the lines for as long as the callback takes them:
  // a peer that never ends its head. The head then starts a few kilobytes
  // below the cap (as if long lines had come first), so that the peer's
  // short lines reach it in few calls.
  bool flood = !in.empty() && in.front() == '!';
  if (flood) in.remove_prefix(1);
  // libcurl calls once per line, its end included.
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < in.size();) {
    size_t nl = in.find('\n', at);
    size_t end = nl == std::string_view::npos ? in.size() : nl + 1;
    lines.push_back(in.substr(at, end - at));
    at = end;
  }
  if (lines.empty()) return 0;

  http::Response r;
  http::HeadProgress p;
  long long fed = 0;
  if (flood) p.bytes = fed = 250LL << 10;
  bool stopped = false;
  const long long floodLimit = 4LL << 20;
  for (size_t i = 0; i < lines.size() || (flood && !stopped && fed < floodLimit); ++i) {
    // The peer's lines over and over.
    std::string_view line = lines[i % lines.size()];
    size_t got = http::feedHeaderLine(line, r, p);
    fed += static_cast<long long>(line.size());
    if (p.bytes != fed) __builtin_trap();
    // Once the callback stops the transfer, every further line is refused.
    if (got == 0) {
      if (!p.tooLarge) __builtin_trap();
      stopped = true;
    } else {
      if (stopped || got != line.size()) __builtin_trap();
      checkHead(line, r, p);
    }
    // A header line takes at least two bytes ("a:"); kept headers never
    // outnumber what the peer sent.
    if (static_cast<long long>(r.headers.size()) * 2 > fed) __builtin_trap();
  }
  if (flood && fed >= floodLimit && !stopped) __builtin_trap();  // no cap on the head

  for (const auto& h : r.headers) checkHeader(h);
  // The first header of each name is the one a look-up by name returns,
  // whatever the case it is asked in.
  for (size_t i = 0; i < r.headers.size() && i < 64; ++i) {
    const auto& [k, v] = r.headers[i];
    bool first = true;
    for (size_t j = 0; j < i && first; ++j) first = toLower(r.headers[j].first) != toLower(k);
    if (first && (r.header(k) != v || r.header(toLower(k)) != v)) __builtin_trap();
  }
  return 0;
}
