// Text helpers that reproduce the report's established formats: printf-style
// formatting, code-point widths, byte cuts, duration and date texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"  // Duration, Time

namespace corvane {

// printf-style formatting into a std::string. Widths count bytes here; use
// padRight/padLeft where a width must count characters.
std::string strf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Pads to `width` code points (like %-Ns / %Ns); never truncates.
std::string padRight(std::string_view s, size_t width);
std::string padLeft(std::string_view s, size_t width);

// Cuts to at most n bytes (the cut may split a multi-byte character; the
// sanitizer and JSON writer tolerate that).
std::string cutBytes(std::string_view s, size_t n);
// Cuts to n bytes and appends "…" when the text was longer.
std::string cutBytesEllipsis(std::string_view s, size_t n);

// Duration in the compact form with units: 1h2m3s, 150ms, 15s, 0s, 1.5µs.
std::string goDuration(Duration d);
// %v of a float: shortest digits, exponent form below 1e-4 or from 1e6.
std::string goFloat(double v);
// %v of a list of strings: [a b c].
std::string goList(const std::vector<std::string>& v);
// "-" for an empty or blank value, else the value.
std::string dash(std::string_view s);
bool isBlank(std::string_view s);
std::string trimSpace(std::string_view s);
std::string toLower(std::string_view s);
bool startsWith(std::string_view s, std::string_view p);
bool endsWith(std::string_view s, std::string_view p);
bool contains(std::string_view s, std::string_view p);
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::vector<std::string> fields(std::string_view s);  // split on runs of blanks
std::string join(const std::vector<std::string>& v, std::string_view sep);

// Half away from zero, as the report's rounded figures expect.
double roundHalfAway(double v);
double roundTo(double v, int decimals);

// Local-time texts.
std::string formatDateBR(Time t);     // DD/MM/YYYY HH:MM:SS
std::string formatFileStamp(Time t);  // YYYYMMDD_HHMMSS
std::string zoneAbbrev(Time t);       // e.g. -03, UTC, CET
std::string utcOffsetText(Time t);    // the local offset from UTC: +0100, -0300
Time now();
// Milliseconds of a duration, truncated.
long long toMillis(Duration d);

}  // namespace corvane

namespace corvane {
// strerror text in the lower-case form used in our error chains
// ("no such file or directory").
std::string errnoText(int err);
}  // namespace corvane
