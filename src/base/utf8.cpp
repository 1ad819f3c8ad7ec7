#include "base/utf8.h"

namespace corvane::utf8 {

std::pair<char32_t, size_t> decode(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c0 = b(0);
  if (c0 < 0x80) return {c0, 1};
  size_t need;
  char32_t cp;
  char32_t min;
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    need = 1; cp = c0 & 0x1F; min = 0x80;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    need = 2; cp = c0 & 0x0F; min = 0x800;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    need = 3; cp = c0 & 0x07; min = 0x10000;
  } else {
    return {kInvalid, 1};
  }
  if (s.size() < need + 1) return {kInvalid, 1};
  for (size_t i = 1; i <= need; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {kInvalid, 1};
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kInvalid, 1};
  return {cp, need + 1};
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

size_t length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) i += decode(s.substr(i)).second;
  return n;
}

}  // namespace corvane::utf8
