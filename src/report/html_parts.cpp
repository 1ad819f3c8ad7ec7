#include "report/html_parts.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "base/utf8.h"

namespace corvane::html {

std::string esc(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  while (!s.empty()) {
    auto [cp, len] = utf8::decode(s);
    s.remove_prefix(len);
    if (cp == utf8::kInvalid) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    switch (cp) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&#39;"; continue;
      case '\n':
      case '\t': out += static_cast<char>(cp); continue;
      default: break;
    }
    // C0/C1 controls and DEL have no business in a page (and the parser
    // reports some of them as errors).
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) continue;
    utf8::append(out, cp);
  }
  return out;
}

std::string fixed(double v, int decimals) {
  if (!std::isfinite(v)) return "-";
  return strf("%.*f", decimals, v);
}

namespace {

// Scripts, plug-ins, frames, forms and every fetch are refused; the only
// style allowed is the page's own inline sheet and SVG attributes. A
// hostile string that slipped past the escaping still could not run.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'none'; object-src 'none'; style-src 'unsafe-inline'; "
    "img-src 'none'; font-src 'none'; connect-src 'none'; base-uri 'none'; form-action 'none'";

constexpr const char* kStyle = R"CSS(
@page { size: A4; margin: 12mm 11mm; }
* { box-sizing: border-box; }
html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 10pt; color: #1d2430; margin: 0 auto; max-width: 188mm; padding: 6mm 0; background: #fff; }
h1 { font-size: 16pt; margin: 0 0 2mm; }
h2 { font-size: 11.5pt; margin: 6mm 0 2mm; padding: 1.5mm 2.5mm; background: #1f3a5f; color: #fff; border-radius: 1.5mm; break-after: avoid; page-break-after: avoid; }
h3 { font-size: 10pt; margin: 3mm 0 1mm; break-after: avoid; }
pre { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 7.6pt; line-height: 1.28; white-space: pre-wrap; overflow-wrap: anywhere; margin: 1mm 0; padding: 2mm; background: #f5f7fa; border: 0.3mm solid #d8dee8; border-radius: 1mm; }
figure { margin: 2mm 0 3mm; break-inside: avoid; page-break-inside: avoid; }
figcaption { font-size: 8.5pt; color: #4a5568; margin-bottom: 1mm; }
svg { display: block; max-width: 100%; height: auto; }
.summary { display: flex; gap: 5mm; align-items: center; border: 0.3mm solid #d8dee8; border-radius: 2mm; padding: 3mm; break-inside: avoid; }
.cards { display: flex; flex-direction: column; gap: 2.5mm; }
.card { border: 0.3mm solid #d8dee8; border-left: 2mm solid #888; border-radius: 1.5mm; padding: 2mm 3mm; break-inside: avoid; page-break-inside: avoid; }
.card p { margin: 0.8mm 0; }
.card .k { font-weight: bold; color: #4a5568; font-size: 8.5pt; }
.chip { display: inline-block; padding: 0.3mm 2mm; margin: 0.4mm 0.6mm 0.4mm 0; border-radius: 3mm; font-size: 8.5pt; color: #fff; background: #5a6b82; }
.tiles { display: flex; gap: 3mm; flex-wrap: wrap; }
.tile { border: 0.3mm solid #d8dee8; border-radius: 1.5mm; padding: 2mm 3mm; min-width: 38mm; break-inside: avoid; }
.tile .v { font-size: 16pt; font-weight: bold; }
.tile .l { font-size: 8.5pt; color: #4a5568; }
.badge { display: flex; gap: 4mm; align-items: center; break-inside: avoid; }
.grade { width: 20mm; height: 20mm; border-radius: 50%; display: flex; align-items: center; justify-content: center; font-size: 18pt; font-weight: bold; color: #fff; }
table { border-collapse: collapse; font-size: 8.5pt; width: 100%; }
th, td { border: 0.3mm solid #d8dee8; padding: 0.6mm 1.5mm; text-align: left; }
th { background: #eef1f6; }
.muted { color: #6b7588; }
@media print { body { padding: 0; } h2 { margin-top: 4mm; } }
)CSS";

}  // namespace

std::string page(std::string_view title, std::string_view body) {
  std::string out;
  out.reserve(body.size() + 4096);
  out += "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += kPolicy;
  out += "\">\n<meta name=\"referrer\" content=\"no-referrer\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  out += esc(title);
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n";
  out += body;
  out += "</body>\n</html>\n";
  return out;
}

const char* severityColour(std::string_view s) {
  if (s == "CRITICO" || s == "critical") return "#c0392b";
  if (s == "ALERTA" || s == "warn") return "#e67e22";
  if (s == "AVISO") return "#d4a20b";
  if (s == "OK" || s == "info") return "#2e8b57";
  return "#5a6b82";
}

double niceCeil(double v) {
  if (!(v > 0) || !std::isfinite(v)) return 1;
  double p = std::pow(10.0, std::floor(std::log10(v)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= v * (1 - 1e-12)) return m * p;
  return 10 * p;
}

namespace {
const char* kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                          "#17becf", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22"};
}

std::string lineChart(const LineChart& c) {
  const double W = 700, H = 210, L = 52, R = 12, T = 14, B = 40;
  const double pw = W - L - R, ph = H - T - B;
  const size_t n = c.xLabels.size();
  double ymax = c.yMaxFloor;
  for (const auto& s : c.series)
    for (const auto& y : s.y)
      if (y && std::isfinite(*y)) ymax = std::max(ymax, *y);
  ymax = niceCeil(ymax);
  auto xAt = [&](size_t i) { return n <= 1 ? L + pw / 2 : L + pw * static_cast<double>(i) / static_cast<double>(n - 1); };
  auto yAt = [&](double v) { return T + ph - ph * std::clamp(v / ymax, 0.0, 1.0); };
  const double slot = n <= 1 ? pw / 2 : pw / static_cast<double>(n - 1);

  std::string o;
  o += "<figure><figcaption>" + esc(c.title);
  if (!c.yUnit.empty()) o += " (" + esc(c.yUnit) + ")";
  o += "</figcaption>";
  o += strf("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %.0f %.0f\" width=\"%.0f\" height=\"%.0f\" role=\"img\">", W,
            H + 16.0 * static_cast<double>((c.series.size() + 3) / 4), W, H + 16.0 * static_cast<double>((c.series.size() + 3) / 4));
  if (c.mark && *c.mark < n) {
    double x = xAt(*c.mark);
    double w = std::max(8.0, std::min(slot, 40.0));
    o += strf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fde2e1\"/>", x - w / 2, T, w, ph);
    if (!c.markLabel.empty())
      o += strf("<text x=\"%.1f\" y=\"%.1f\" font-size=\"9\" fill=\"#c0392b\" text-anchor=\"middle\">", x, T - 3) +
           esc(c.markLabel) + "</text>";
  }
  for (int i = 0; i <= 4; ++i) {
    double v = ymax * i / 4, y = yAt(v);
    o += strf("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e2e6ec\"/>", L, y, L + pw, y);
    o += strf("<text x=\"%.1f\" y=\"%.1f\" font-size=\"9\" text-anchor=\"end\" fill=\"#4a5568\">%s</text>", L - 4, y + 3,
              esc(goFloat(roundTo(v, 3))).c_str());
  }
  o += strf("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#4a5568\"/>", L, T + ph, L + pw, T + ph);
  // At most ~14 x labels, evenly spread, so a week of hourly samples stays legible.
  size_t step = std::max<size_t>(1, (n + 13) / 14);
  for (size_t i = 0; i < n; i += step)
    o += strf("<text x=\"%.1f\" y=\"%.1f\" font-size=\"9\" text-anchor=\"middle\" fill=\"#4a5568\">", xAt(i), T + ph + 12) +
         esc(c.xLabels[i]) + "</text>";

  for (size_t si = 0; si < c.series.size(); ++si) {
    const auto& s = c.series[si];
    const char* col = kPalette[si % std::size(kPalette)];
    if (c.bars && si == 0) {
      double bw = std::max(2.0, std::min(slot * 0.6, 28.0));
      for (size_t i = 0; i < s.y.size() && i < n; ++i) {
        if (!s.y[i]) continue;
        double y = yAt(*s.y[i]);
        o += strf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>", xAt(i) - bw / 2, y, bw,
                  T + ph - y, col);
      }
    } else {
      std::string path;
      bool pen = false;
      for (size_t i = 0; i < s.y.size() && i < n; ++i) {
        if (!s.y[i] || !std::isfinite(*s.y[i])) {
          pen = false;
          continue;
        }
        path += strf("%c%.1f %.1f ", pen ? 'L' : 'M', xAt(i), yAt(*s.y[i]));
        pen = true;
        o += strf("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.4\" fill=\"%s\"/>", xAt(i), yAt(*s.y[i]), col);
      }
      if (!path.empty())
        o += strf("<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.6\"/>", path.c_str(), col);
    }
    // Legend: four entries per row under the axis.
    double lx = L + static_cast<double>(si % 4) * (pw / 4), ly = H - 10 + 16.0 * static_cast<double>(si / 4);
    o += strf("<rect x=\"%.1f\" y=\"%.1f\" width=\"10\" height=\"10\" fill=\"%s\"/>", lx, ly - 9, col);
    o += strf("<text x=\"%.1f\" y=\"%.1f\" font-size=\"9.5\" fill=\"#1d2430\">", lx + 14, ly) +
         esc(cutBytesEllipsis(s.name, 40)) + "</text>";
  }
  o += "</svg></figure>\n";
  return o;
}

}  // namespace corvane::html
