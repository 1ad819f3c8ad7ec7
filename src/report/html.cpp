#include "report/html.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/text.h"
#include "report/analysis.h"
#include "report/html_parts.h"

namespace corvane {

using html::esc;
using html::fixed;

namespace {

const std::string kRule70(70, '=');

std::string svgOpen(double w, double h) {
  return strf("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %.0f %.0f\" width=\"%.0f\" height=\"%.0f\" role=\"img\">",
              w, h, w, h);
}

std::string svgText(double x, double y, std::string_view text, const char* extra = "") {
  return strf("<text x=\"%.1f\" y=\"%.1f\" font-size=\"9.5\" fill=\"#1d2430\" %s>", x, y, extra) + esc(text) + "</text>";
}

// ---- Severity: a half-circle gauge of the total and one bar per area.

std::string severityPicture(const SeverityScore& s) {
  const char* col = html::severityColour(s.Label);
  const double t = std::clamp(s.Total, 0, 100) / 100.0;
  std::string o = "<div class=\"summary\">";
  o += svgOpen(220, 132);
  o += "<path d=\"M20 112 A90 90 0 0 1 200 112\" fill=\"none\" stroke=\"#e2e6ec\" stroke-width=\"18\"/>";
  if (t > 0) {
    const double a = M_PI * (1 - t);
    o += strf("<path d=\"M20 112 A90 90 0 0 1 %.2f %.2f\" fill=\"none\" stroke=\"%s\" stroke-width=\"18\"/>",
              110 + 90 * std::cos(a), 112 - 90 * std::sin(a), col);
  }
  o += strf("<text x=\"110\" y=\"100\" font-size=\"34\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"%s\">%d</text>",
            col, s.Total);
  o += "<text x=\"110\" y=\"126\" font-size=\"12\" text-anchor=\"middle\" fill=\"#1d2430\">/100 · " + esc(s.Label) +
       "</text></svg>";
  struct Area {
    const char* name;
    int pts, max;
  };
  const Area areas[] = {{"Rede", s.Network, 30},
                        {"Microsoft 365 + Teams", s.M365, 25},
                        {"Segurança", s.Security, 20},
                        {"Performance Local", s.Performance, 15},
                        {"Agentes RMM", s.Agents, 10}};
  o += svgOpen(440, 5 * 24 + 6);
  for (int i = 0; i < 5; ++i) {
    const auto& a = areas[i];
    double y = 6 + i * 24;
    double frac = std::clamp(static_cast<double>(a.pts) / a.max, 0.0, 1.0);
    const char* c = frac >= 0.9 ? "#2e8b57" : frac >= 0.7 ? "#d4a20b" : frac >= 0.4 ? "#e67e22" : "#c0392b";
    o += svgText(0, y + 12, a.name);
    o += strf("<rect x=\"150\" y=\"%.0f\" width=\"220\" height=\"14\" rx=\"3\" fill=\"#e2e6ec\"/>", y);
    o += strf("<rect x=\"150\" y=\"%.0f\" width=\"%.1f\" height=\"14\" rx=\"3\" fill=\"%s\"/>", y, 220 * frac, c);
    o += svgText(378, y + 12, strf("%d/%d", a.pts, a.max));
  }
  o += "</svg></div>\n";
  return o;
}

// ---- Top 3: one card per finding with its next action.

std::string top3Picture(const DiagData& d) {
  std::vector<Finding> top = Top3(d);
  if (top.empty()) return "";
  std::string o = "<div class=\"cards\">";
  int i = 0;
  for (const auto& f : top) {
    const char* col = html::severityColour(f.Severity);
    o += strf("<div class=\"card\" style=\"border-left-color:%s\">", col);
    o += strf("<p><span class=\"chip\" style=\"background:%s\">", col) + esc(f.Severity) + "</span> <b>" +
         strf("%d/%zu ", ++i, top.size()) + esc(f.Title) + "</b></p>";
    o += "<p class=\"muted\">" + esc(f.Category) + strf(" · Confiança %d%%", f.Confidence) + "</p>";
    if (f.HasTensionFirst()) {
      o += "<p><span class=\"k\">O que o cliente sente:</span> " + esc(f.Tension) + "</p>";
      o += "<p><span class=\"k\">O que o Corvane mediu:</span> " + esc(f.Mechanism) + "</p>";
      o += "<p><span class=\"k\">Próxima ação (" + esc(f.OwnerRole) + " → " + esc(f.Artifact) + " → " +
           esc(f.Timeline) + "):</span> " + esc(f.NextAction) + "</p>";
    } else {
      if (!f.Detail.empty()) o += "<p><span class=\"k\">Detalhe:</span> " + esc(f.Detail) + "</p>";
      o += "<p><span class=\"k\">Próxima ação:</span> " + esc(f.NextAction) + "</p>";
    }
    o += "</div>";
  }
  o += "</div>\n";
  return o;
}

// ---- Ping: min-max range with the mean, one row per target.

std::string pingPicture(const std::vector<PingResult>& pings) {
  if (pings.empty()) return "";
  double maxMs = 1;
  for (const auto& p : pings)
    if (p.Recv > 0 && std::isfinite(p.MaxMs)) maxMs = std::max(maxMs, p.MaxMs);
  maxMs = html::niceCeil(maxMs);
  const double X0 = 190, PW = 260, rowH = 24;
  std::string o = "<figure><figcaption>Latência por alvo: faixa mín–máx, ponto = média (ms)</figcaption>";
  o += svgOpen(700, rowH * static_cast<double>(pings.size()) + 22);
  for (int i = 0; i <= 4; ++i) {
    double x = X0 + PW * i / 4;
    o += strf("<line x1=\"%.1f\" y1=\"0\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#e2e6ec\"/>", x, x,
              rowH * static_cast<double>(pings.size()));
    o += svgText(x, rowH * static_cast<double>(pings.size()) + 14, goFloat(roundTo(maxMs * i / 4, 3)),
                 "text-anchor=\"middle\"");
  }
  for (size_t i = 0; i < pings.size(); ++i) {
    const auto& p = pings[i];
    double y = rowH * static_cast<double>(i) + 16;
    std::string name = p.Label.empty() ? p.Target : p.Label + " (" + p.Target + ")";
    o += svgText(0, y, cutBytesEllipsis(name, 34));
    if (p.Recv <= 0) {
      o += svgText(X0, y, "sem resposta" + (p.Error.empty() ? std::string() : " — " + cutBytesEllipsis(p.Error, 60)),
                   "fill=\"#c0392b\"");
      continue;
    }
    auto xAt = [&](double v) { return X0 + PW * std::clamp(v / maxMs, 0.0, 1.0); };
    o += strf("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#1f77b4\" stroke-width=\"5\" stroke-linecap=\"round\"/>",
              xAt(p.MinMs), y - 4, xAt(p.MaxMs), y - 4);
    o += strf("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4.5\" fill=\"#1d2430\"/>", xAt(p.AvgMs), y - 4);
    std::string fig = fixed(p.MinMs, 1) + "/" + fixed(p.AvgMs, 1) + "/" + fixed(p.MaxMs, 1) + " ms · jitter " +
                      fixed(p.JitterMs, 1) + " · perda " + fixed(p.LossPct, 0) + "%";
    o += svgText(X0 + PW + 10, y, fig, p.LossPct > 0 ? "fill=\"#c0392b\"" : "");
  }
  o += "</svg></figure>\n";
  return o;
}

// ---- Traceroute: mean RTT by hop, one chart per destination.

std::string traceroutePicture(const std::vector<TracerouteResult>& traces) {
  std::string o;
  for (const auto& t : traces) {
    if (t.Hops.empty()) continue;
    html::LineChart c;
    c.title = "Latência por salto — " + t.Target;
    c.yUnit = "ms";
    html::Series avg{"RTT médio", {}}, mx{"RTT máximo", {}};
    for (const auto& h : t.Hops) {
      c.xLabels.push_back(std::to_string(h.Hop));
      bool answered = h.LossPct < 100;
      avg.y.push_back(answered ? std::optional<double>(h.AvgMs) : std::nullopt);
      mx.y.push_back(answered ? std::optional<double>(h.MaxMs) : std::nullopt);
    }
    c.series = {avg, mx};
    c.yMaxFloor = 1;
    o += html::lineChart(c);
  }
  return o;
}

// ---- Speed: the headline figures as tiles.

std::string speedPicture(const SpeedResult& s) {
  std::vector<SpeedFigure> figs = speedFigures(s);
  if (figs.empty()) return "";
  std::string o = "<div class=\"tiles\">";
  for (const auto& f : figs)
    o += "<div class=\"tile\"><div class=\"l\">" + esc(f.label) + "</div><div class=\"v\">" + esc(f.value) +
         " <small>" + esc(f.unit) + "</small></div></div>";
  o += "</div>\n";
  return o;
}

// ---- Wi-Fi: signal bars of every access point, grouped by band, by channel.

std::string wifiPicture(const WiFiScan& w) {
  if (!w.Available || w.APs.empty()) return "";
  std::map<std::string, std::vector<const WiFiAP*>> byBand;
  for (const auto& ap : w.APs) byBand[ap.Band.empty() ? std::string("banda desconhecida") : ap.Band].push_back(&ap);
  std::string o;
  for (auto& [band, aps] : byBand) {
    std::stable_sort(aps.begin(), aps.end(), [](const WiFiAP* a, const WiFiAP* b) {
      return a->Channel != b->Channel ? a->Channel < b->Channel : a->SignalPct > b->SignalPct;
    });
    if (aps.size() > 60) aps.resize(60);  // the text block lists them all
    const double rowH = 17, X0 = 270, PW = 300;
    o += "<figure><figcaption>Sinal dos APs — " + esc(band) + " (por canal, %)</figcaption>";
    o += svgOpen(700, rowH * static_cast<double>(aps.size()) + 6);
    for (size_t i = 0; i < aps.size(); ++i) {
      const WiFiAP& ap = *aps[i];
      double y = rowH * static_cast<double>(i) + 13;
      int sig = std::clamp(ap.SignalPct, 0, 100);
      const char* c = sig >= 70 ? "#2e8b57" : sig >= 50 ? "#d4a20b" : sig >= 30 ? "#e67e22" : "#c0392b";
      o += svgText(0, y, strf("canal %d", ap.Channel));
      std::string ssid = ap.SSID.empty() ? "(oculta)" : ap.SSID;
      o += svgText(58, y, cutBytesEllipsis(ssid, 32), ap.IsCurrent ? "font-weight=\"bold\"" : "");
      o += strf("<rect x=\"%.0f\" y=\"%.1f\" width=\"%.0f\" height=\"11\" rx=\"2\" fill=\"#e2e6ec\"/>", X0, y - 10, PW);
      o += strf("<rect x=\"%.0f\" y=\"%.1f\" width=\"%.1f\" height=\"11\" rx=\"2\" fill=\"%s\"/>", X0, y - 10,
                PW * sig / 100.0, c);
      o += svgText(X0 + PW + 8, y, strf("%d%%", sig) + (ap.IsCurrent ? "  ◀ conectado" : ""),
                   ap.IsCurrent ? "font-weight=\"bold\"" : "");
    }
    o += "</svg></figure>\n";
  }
  return o;
}

// ---- TLS: the grade as a badge, accepted protocols, the vulnerabilities.

const char* gradeColour(std::string_view g) {
  if (g.empty()) return "#7f7f7f";
  switch (g[0]) {
    case 'A': return "#2e8b57";
    case 'B': return "#7cab1f";
    case 'C': return "#d4a20b";
    case 'D': return "#e67e22";
    default: return "#c0392b";
  }
}

std::string tlsPicture(const TLSAuditResult& t) {
  std::string o = "<div class=\"badge\">";
  o += strf("<div class=\"grade\" style=\"background:%s\">", gradeColour(t.OverallGrade)) +
       esc(t.OverallGrade.empty() ? "—" : t.OverallGrade) + "</div><div><b>" + esc(t.Host) +
       strf(":%d</b><br>", t.Port);
  struct P {
    const char* name;
    bool on;
    bool weak;
  };
  const P protos[] = {{"TLS 1.0", t.ProtoSupport.TLS10, true},
                      {"TLS 1.1", t.ProtoSupport.TLS11, true},
                      {"TLS 1.2", t.ProtoSupport.TLS12, false},
                      {"TLS 1.3", t.ProtoSupport.TLS13, false}};
  for (const auto& p : protos)
    if (p.on) o += strf("<span class=\"chip\" style=\"background:%s\">%s</span>", p.weak ? "#c0392b" : "#2e8b57", p.name);
  o += "</div></div>\n";
  if (!t.Vulnerabilities.empty()) {
    o += "<table><tr><th>Severidade</th><th>ID</th><th>Descrição</th><th>Evidência</th></tr>";
    for (const auto& v : t.Vulnerabilities)
      o += strf("<tr><td><span class=\"chip\" style=\"background:%s\">", html::severityColour(v.Severity)) +
           esc(v.Severity) + "</span></td><td>" + esc(v.ID) + "</td><td>" + esc(v.Description) + "</td><td>" +
           esc(v.Evidence) + "</td></tr>";
    o += "</table>\n";
  }
  return o;
}

// ---- Exposure: open ports as chips, the dangerous ones in red.

std::string exposurePicture(const WANExposure& e) {
  if (e.Ports.empty() && e.Vulns.empty()) return "";
  const auto& danger = dangerousPorts();
  std::string o = "<p>";
  for (int p : e.Ports) {
    bool bad = std::find(danger.begin(), danger.end(), p) != danger.end();
    o += strf("<span class=\"chip\" style=\"background:%s\">%d/tcp</span>", bad ? "#c0392b" : "#5a6b82", p);
  }
  for (const auto& v : e.Vulns) o += "<span class=\"chip\" style=\"background:#8e44ad\">" + esc(v) + "</span>";
  o += "</p>\n";
  return o;
}

std::string pictureFor(std::string_view title, const DiagData& d) {
  if (startsWith(title, "COMEÇA POR AQUI")) return top3Picture(d);
  if (title == "LATÊNCIA (PING)") return pingPicture(d.Pings);
  if (title == "VELOCIDADE") return d.Speed ? speedPicture(*d.Speed) : "";
  if (title == "TRACEROUTE") return traceroutePicture(d.Traces);
  if (title == "WI-FI MULTI-AP + ROAMING") return d.WiFiScan ? wifiPicture(*d.WiFiScan) : "";
  if (startsWith(title, "AUDITORIA TLS/SSL")) return d.TLSAudit ? tlsPicture(*d.TLSAudit) : "";
  if (title == "EXPOSICAO INTERNET (SHODAN)") return d.WANExposure ? exposurePicture(*d.WANExposure) : "";
  return "";
}

// Blank lines around a block are layout of the text file, not content.
// Whole blank lines only: a line's own trailing blanks are kept as written.
std::string_view trimBlankLines(std::string_view s) {
  while (!s.empty() && s.front() == '\n') s.remove_prefix(1);
  for (;;) {
    while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
    size_t nl = s.rfind('\n');
    std::string_view last = nl == std::string_view::npos ? s : s.substr(nl + 1);
    if (s.empty() || !isBlank(last)) return s;
    s = nl == std::string_view::npos ? std::string_view() : s.substr(0, nl);
  }
}

}  // namespace

std::vector<SpeedFigure> speedFigures(const SpeedResult& s) {
  std::vector<SpeedFigure> out;
  if (!s.Error.empty()) return out;
  out.push_back({"Download", strf("%.2f", s.DownloadMbps), "Mbps"});
  if (s.UploadMbps > 0) out.push_back({"Upload", strf("%.2f", s.UploadMbps), "Mbps"});
  if (s.PingMs > 0) out.push_back({"Latência (Ookla)", strf("%.1f", s.PingMs), "ms"});
  for (const auto& r : s.RegionLatency)
    out.push_back({"Latência " + r.Region, r.OK ? strf("%.0f", r.RTTMs) : "FALHA", r.OK ? "ms" : ""});
  return out;
}

std::vector<ReportBlock> splitReportSections(std::string_view report) {
  std::vector<std::string_view> lines = [&] {
    std::vector<std::string_view> v;
    size_t start = 0;
    while (start <= report.size()) {
      size_t nl = report.find('\n', start);
      if (nl == std::string_view::npos) {
        if (start < report.size()) v.push_back(report.substr(start));
        break;
      }
      v.push_back(report.substr(start, nl - start));
      start = nl + 1;
    }
    return v;
  }();
  std::vector<ReportBlock> blocks(1);
  bool inFooter = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == kRule70 && i + 2 < lines.size() && lines[i + 2] == kRule70) {
      std::string_view t = lines[i + 1];
      if (startsWith(t, "  ")) t.remove_prefix(2);
      blocks.push_back({std::string(t), ""});
      inFooter = false;
      i += 2;
      continue;
    }
    if (lines[i] == kRule70 && !inFooter) {
      blocks.push_back({"", ""});
      inFooter = true;
    }
    blocks.back().body.append(lines[i]).push_back('\n');
  }
  if (blocks.front().title.empty() && trimBlankLines(blocks.front().body).empty()) blocks.erase(blocks.begin());
  return blocks;
}

std::string renderHTML(const DiagData& d, std::string_view report) {
  std::vector<ReportBlock> blocks = splitReportSections(report);
  std::string body;
  body.reserve(report.size() * 2 + 32768);
  std::string host = d.Sys ? d.Sys->Hostname : "";
  body += "<header><h1>Relatório de diagnóstico Corvane</h1>";
  size_t first = 0;
  // The header block (version line, date, requester, description).
  if (!blocks.empty()) {
    body += "<pre>" + esc(blocks[0].title) + "\n" + esc(trimBlankLines(blocks[0].body)) + "</pre>";
    first = 1;
  }
  // The score first: it is what the analyst looks at before anything else.
  if (d.SeverityScore) body += severityPicture(*d.SeverityScore);
  body += "</header>\n";
  for (size_t i = first; i < blocks.size(); ++i) {
    const ReportBlock& b = blocks[i];
    std::string_view text = trimBlankLines(b.body);
    if (b.title.empty()) {
      body += "<footer><pre>" + esc(text) + "</pre></footer>\n";
      continue;
    }
    body += "<section><h2>" + esc(b.title) + "</h2>\n";
    body += pictureFor(b.title, d);
    if (!text.empty()) body += "<pre>" + esc(text) + "</pre>\n";
    body += "</section>\n";
  }
  std::string title = "Corvane — diagnóstico";
  if (!host.empty()) title += " — " + host;
  title += " — " + formatDateBR(d.GeneratedAt);
  return html::page(title, body);
}

}  // namespace corvane
