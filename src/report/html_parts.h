// Building blocks shared by the HTML pages: escaping, the page frame with its
// policy and print style, and small inline SVG charts. Everything a page shows
// goes through htmlEscape; the charts never take markup from a caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::html {

// Text safe in element content and in quoted attribute values: & < > " '
// become entities, control characters other than newline and tab are dropped
// and invalid UTF-8 bytes become U+FFFD, so no byte sequence from a record
// can open a tag, close an attribute or confuse the parser.
std::string esc(std::string_view s);

// Fixed-point text with `decimals` digits and a dot, like the text report.
std::string fixed(double v, int decimals);

// The page frame: doctype, a Content-Security-Policy that forbids scripts and
// every fetch (styles are the inline sheet only), the A4 print style, the
// escaped title, then `body`.
std::string page(std::string_view title, std::string_view body);

// Colour of a severity word ("CRITICO", "ALERTA", "AVISO", "OK", ...).
const char* severityColour(std::string_view severity);

// A line chart over a shared x axis (samples or hops). Points that are
// absent leave a gap. `mark` shades one x position (the worst sample).
struct Series {
  std::string name;
  std::vector<std::optional<double>> y;
};
struct LineChart {
  std::string title;
  std::string yUnit;
  std::vector<std::string> xLabels;
  std::vector<Series> series;
  std::optional<size_t> mark;
  std::string markLabel;
  bool bars = false;  // draw the first series as bars (severity per sample)
  double yMaxFloor = 0;  // the y axis reaches at least this value
};
std::string lineChart(const LineChart& c);

// Rounds a positive maximum up to 1, 2 or 5 times a power of ten.
double niceCeil(double v);

}  // namespace corvane::html
