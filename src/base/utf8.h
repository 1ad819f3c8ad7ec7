// UTF-8 decoding shared by the JSON writer, the report sanitizer and the
// width-aware formatting helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the first character of s. Returns (code point, byte length);
// an invalid or truncated sequence yields (kInvalid, 1) so callers replace
// exactly one offending byte. s must not be empty.
std::pair<char32_t, size_t> decode(std::string_view s);

void append(std::string& out, char32_t cp);

// Number of code points, each invalid byte counting as one.
size_t length(std::string_view s);

}  // namespace corvane::utf8
