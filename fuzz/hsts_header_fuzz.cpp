// The Strict-Transport-Security value a server sends, read as the TLS audit
// reads it: straight, and through the header callback first, as fetchHSTS
// gets it. Directive names are case-insensitive and blanks around them do
// not count, so the reading must not change when those do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "collect/audit/tlsaudit.h"
#include "net/http.h"

namespace {

bool sameDirectives(const corvane::HSTSInfo& a, const corvane::HSTSInfo& b) {
  return a.MaxAgeSeconds == b.MaxAgeSeconds && a.IncludeSubdomains == b.IncludeSubdomains && a.Preload == b.Preload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  std::string value(reinterpret_cast<const char*>(data), size);
  HSTSInfo h = parseHSTS(value);
  if (value.empty()) {
    if (h.Present || h.MaxAgeSeconds != 0 || h.IncludeSubdomains || h.Preload || !h.HeaderRaw.empty())
      __builtin_trap();
    return 0;
  }
  if (!h.Present || h.HeaderRaw != value) __builtin_trap();

  std::string lower, swapped, padded;
  for (char c : value) {
    char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    lower.push_back(l);
    if (c >= 'a' && c <= 'z') swapped.push_back(static_cast<char>(c - 'a' + 'A'));
    else swapped.push_back(l);
    if (c == ';') padded += " \t;  ";
    else padded.push_back(c);
  }
  if (lower.find("max-age=") == std::string::npos && h.MaxAgeSeconds != 0) __builtin_trap();
  if (!sameDirectives(h, parseHSTS(swapped))) __builtin_trap();
  if (!sameDirectives(h, parseHSTS(" " + padded + "\t"))) __builtin_trap();
  // A directive the reader does not know changes nothing.
  if (!sameDirectives(h, parseHSTS(value + "; x-unknown=1"))) __builtin_trap();

  // As fetchHSTS gets it: the header line through the callback libcurl
  // calls, then looked up by name. A value with no line break is one line.
  if (value.find_first_of("\r\n") == std::string::npos) {
    http::Response r;
    http::HeadProgress p;
    for (std::string line : {std::string("HTTP/1.1 200 OK\r\n"), "strict-transport-security:" + value + "\r\n",
                             std::string("\r\n")})
      http::feedHeaderLine(line, r, p);
    HSTSInfo got = parseHSTS(r.header("Strict-Transport-Security"));
    if (!sameDirectives(h, got)) __builtin_trap();
    if (got.Present != (value.find_first_not_of(" \t\v\f") != std::string::npos)) __builtin_trap();
  }
  return 0;
}
