#include "report/schedule_summary.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/text.h"
#include "report/html_parts.h"

namespace corvane {

using html::esc;

namespace {

struct PingAgg {
  int targets = 0, silent = 0;
  std::optional<double> lossMean, lossMax, rttMean, rttMax, jitterMax;
  std::string worstTarget;
};

PingAgg pingAgg(const std::vector<PingResult>& pings) {
  PingAgg a;
  a.targets = static_cast<int>(pings.size());
  double lossSum = 0, rttSum = 0;
  int answered = 0;
  const PingResult* worst = nullptr;
  for (const auto& p : pings) {
    lossSum += p.LossPct;
    a.lossMax = std::max(a.lossMax.value_or(0), p.LossPct);
    if (p.Recv <= 0) {
      ++a.silent;
    } else {
      ++answered;
      rttSum += p.AvgMs;
      a.rttMax = std::max(a.rttMax.value_or(0), p.MaxMs);
      a.jitterMax = std::max(a.jitterMax.value_or(0), p.JitterMs);
    }
    // The worst target: most loss; without loss anywhere, the slowest.
    if (!worst || p.LossPct > worst->LossPct ||
        (p.LossPct == worst->LossPct && worst->LossPct == 0 && p.AvgMs > worst->AvgMs))
      worst = &p;
  }
  if (a.targets > 0) a.lossMean = lossSum / a.targets;
  if (answered > 0) a.rttMean = rttSum / answered;
  if (worst) a.worstTarget = worst->Target;
  return a;
}

struct DNSAgg {
  int domains = 0, fails = 0;
  std::optional<double> mean, max;
};

DNSAgg dnsAgg(const std::vector<DnsResult>& dns) {
  DNSAgg a;
  a.domains = static_cast<int>(dns.size());
  double sum = 0;
  int ok = 0;
  for (const auto& r : dns) {
    a.fails += r.Fails;
    if (r.Attempts > 0 && r.Fails >= r.Attempts) continue;
    sum += r.AvgMs;
    ++ok;
    a.max = std::max(a.max.value_or(0), r.MaxMs);
  }
  if (ok > 0) a.mean = sum / ok;
  return a;
}

std::string num(const std::optional<double>& v, int decimals = 1) {
  return v ? html::fixed(*v, decimals) : "";
}

// Local time to the second with its zone offset, as a spreadsheet reads it.
std::string csvTime(Time t) {
  std::string s = json::formatRFC3339(std::chrono::time_point_cast<std::chrono::seconds>(t));
  return s;
}

std::string hhmm(Time t) { return formatDateBR(t).substr(11, 5); }  // HH:MM

}  // namespace

ScheduleSample scheduleSampleOf(const DiagData& d, int number, Time start, std::string file, bool saved) {
  ScheduleSample s;
  s.number = number;
  s.start = start;
  s.file = std::move(file);
  s.saved = saved;
  s.severity = d.SeverityScore;
  if (d.Net) s.gateway = d.Net->DefaultGateway;
  s.pings = d.Pings;
  s.dns = d.DNS;
  s.url = d.URLTest;
  return s;
}

const std::vector<std::string>& scheduleCSVColumns() {
  static const std::vector<std::string> cols = {
      "amostra",          "inicio",           "arquivo",          "salvo",
      "severity_total",   "severity_label",   "severity_rede",    "severity_m365",
      "severity_seguranca", "severity_performance", "severity_agentes", "gateway",
      "ping_alvos",       "ping_alvos_sem_resposta", "ping_perda_media_pct", "ping_perda_max_pct",
      "ping_pior_alvo",   "ping_rtt_medio_ms", "ping_rtt_max_ms",  "ping_jitter_max_ms",
      "dns_dominios",     "dns_falhas",       "dns_medio_ms",     "dns_max_ms",
      "url",              "url_alcancavel",   "url_status",       "url_latencia_ms",
      "url_ttfb_ms",      "url_erro"};
  return cols;
}

std::string csvField(std::string_view v, bool text) {
  std::string s(v);
  if (text && !s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@' || s[0] == '\t' || s[0] == '\r'))
    s.insert(s.begin(), '\'');
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

std::string scheduleCSV(const std::vector<ScheduleSample>& samples) {
  std::string out = join(scheduleCSVColumns(), ",") + "\r\n";
  for (const auto& s : samples) {
    PingAgg p = pingAgg(s.pings);
    DNSAgg n = dnsAgg(s.dns);
    std::vector<std::string> row;
    row.push_back(std::to_string(s.number));
    row.push_back(csvTime(s.start));
    row.push_back(csvField(s.file, true));
    row.push_back(s.saved ? "1" : "0");
    if (s.severity) {
      const auto& v = *s.severity;
      for (int x : {v.Total}) row.push_back(std::to_string(x));
      row.push_back(csvField(v.Label, true));
      for (int x : {v.Network, v.M365, v.Security, v.Performance, v.Agents}) row.push_back(std::to_string(x));
    } else {
      row.insert(row.end(), 7, "");
    }
    row.push_back(csvField(s.gateway, true));
    row.push_back(std::to_string(p.targets));
    row.push_back(std::to_string(p.silent));
    row.push_back(num(p.lossMean));
    row.push_back(num(p.lossMax));
    row.push_back(csvField(p.worstTarget, true));
    row.push_back(num(p.rttMean));
    row.push_back(num(p.rttMax));
    row.push_back(num(p.jitterMax));
    row.push_back(std::to_string(n.domains));
    row.push_back(std::to_string(n.fails));
    row.push_back(num(n.mean));
    row.push_back(num(n.max));
    if (s.url) {
      const auto& u = *s.url;
      row.push_back(csvField(u.URL, true));
      row.push_back(u.Reachable ? "1" : "0");
      row.push_back(u.Reachable ? std::to_string(u.StatusCode) : "");
      row.push_back(u.Reachable ? std::to_string(u.HTTPLatencyMs) : "");
      row.push_back(u.Reachable ? std::to_string(u.TTFBMs) : "");
      row.push_back(csvField(u.Error, true));
    } else {
      row.insert(row.end(), 6, "");
    }
    out += join(row, ",") + "\r\n";
  }
  return out;
}

std::optional<size_t> worstSample(const std::vector<ScheduleSample>& samples) {
  std::optional<size_t> worst;
  auto total = [](const ScheduleSample& s) { return s.severity ? s.severity->Total : 101; };
  for (size_t i = 0; i < samples.size(); ++i) {
    if (!worst) {
      worst = i;
      continue;
    }
    const auto& a = samples[i];
    const auto& b = samples[*worst];
    double la = pingAgg(a.pings).lossMax.value_or(0), lb = pingAgg(b.pings).lossMax.value_or(0);
    if (total(a) < total(b) || (total(a) == total(b) && la > lb)) worst = i;
  }
  return worst;
}

std::string scheduleSummaryHTML(const std::vector<ScheduleSample>& samples, int planned, std::string_view dir) {
  std::string body = "<header><h1>Resumo do schedule</h1>";
  body += "<p>" + esc(strf("%zu de %d amostras", samples.size(), planned)) + " · pasta <code>" + esc(dir) +
          "</code></p>";
  std::optional<size_t> worst = worstSample(samples);
  if (!samples.empty()) {
    body += "<p>Período: " + esc(formatDateBR(samples.front().start)) + " a " + esc(formatDateBR(samples.back().start)) +
            "</p>";
  }
  std::string markLabel;
  if (worst) {
    const auto& w = samples[*worst];
    std::string sev = w.severity ? strf("severity %d/100 [%s]", w.severity->Total, w.severity->Label.c_str()) : "sem severity";
    markLabel = "pior: " + hhmm(w.start);
    body += "<p><b>Pior amostra:</b> " + esc(strf("#%d às %s (%s)", w.number, hhmm(w.start).c_str(), sev.c_str())) +
            " — marcada em vermelho nos gráficos.</p>";
  }
  body += "</header>\n";

  std::vector<std::string> xs;
  for (const auto& s : samples) xs.push_back(hhmm(s.start));
  auto chart = [&](std::string title, std::string unit) {
    html::LineChart c;
    c.title = std::move(title);
    c.yUnit = std::move(unit);
    c.xLabels = xs;
    c.mark = worst;
    c.markLabel = markLabel;
    return c;
  };

  // Severity per sample, as bars on a fixed 0-100 axis.
  {
    html::LineChart c = chart("Severity por amostra", "0–100");
    html::Series s{"severity total", {}};
    for (const auto& x : samples)
      s.y.push_back(x.severity ? std::optional<double>(x.severity->Total) : std::nullopt);
    c.series = {s};
    c.bars = true;
    c.yMaxFloor = 100;
    body += "<section><h2>Severity</h2>" + html::lineChart(c) + "</section>\n";
  }

  // Per target: the union of the targets in first-seen order (the gateway
  // or the DNS servers may change between samples).
  std::vector<std::string> targets;
  for (const auto& x : samples)
    for (const auto& p : x.pings)
      if (std::find(targets.begin(), targets.end(), p.Target) == targets.end()) targets.push_back(p.Target);
  auto perTarget = [&](auto value) {
    std::vector<html::Series> out;
    for (const auto& t : targets) {
      html::Series s{t, {}};
      for (const auto& x : samples) {
        std::optional<double> v;
        for (const auto& p : x.pings)
          if (p.Target == t) {
            v = value(p);
            break;
          }
        s.y.push_back(v);
      }
      out.push_back(std::move(s));
    }
    return out;
  };
  body += "<section><h2>Ping</h2>";
  {
    html::LineChart c = chart("Perda de pacotes por alvo", "%");
    c.series = perTarget([](const PingResult& p) { return std::optional<double>(p.LossPct); });
    c.yMaxFloor = 10;
    body += html::lineChart(c);
  }
  {
    html::LineChart c = chart("Latência média por alvo", "ms");
    c.series = perTarget([](const PingResult& p) {
      return p.Recv > 0 ? std::optional<double>(p.AvgMs) : std::nullopt;
    });
    c.yMaxFloor = 1;
    body += html::lineChart(c);
  }
  body += "</section>\n";

  {
    std::vector<std::string> domains;
    for (const auto& x : samples)
      for (const auto& r : x.dns)
        if (std::find(domains.begin(), domains.end(), r.Domain) == domains.end()) domains.push_back(r.Domain);
    html::LineChart c = chart("Tempo de resolução DNS por domínio", "ms");
    for (const auto& dn : domains) {
      html::Series s{dn, {}};
      for (const auto& x : samples) {
        std::optional<double> v;
        for (const auto& r : x.dns)
          if (r.Domain == dn && !(r.Attempts > 0 && r.Fails >= r.Attempts)) v = r.AvgMs;
        s.y.push_back(v);
      }
      c.series.push_back(std::move(s));
    }
    c.yMaxFloor = 1;
    body += "<section><h2>DNS</h2>" + html::lineChart(c) + "</section>\n";
  }

  if (std::any_of(samples.begin(), samples.end(), [](const ScheduleSample& s) { return s.url.has_value(); })) {
    html::LineChart c = chart("Latência HTTP do site", "ms");
    html::Series lat{"latência HTTP", {}}, ttfb{"TTFB", {}};
    for (const auto& x : samples) {
      bool ok = x.url && x.url->Reachable;
      lat.y.push_back(ok ? std::optional<double>(static_cast<double>(x.url->HTTPLatencyMs)) : std::nullopt);
      ttfb.y.push_back(ok ? std::optional<double>(static_cast<double>(x.url->TTFBMs)) : std::nullopt);
    }
    c.series = {lat, ttfb};
    c.yMaxFloor = 1;
    body += "<section><h2>Teste de URL</h2>" + html::lineChart(c) + "</section>\n";
  }

  body += "<section><h2>Amostras</h2><table><tr><th>#</th><th>Início</th><th>Severity</th><th>Perda máx.</th>"
          "<th>RTT médio</th><th>DNS médio</th><th>URL</th><th>Arquivo</th></tr>";
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto& x = samples[i];
    PingAgg p = pingAgg(x.pings);
    DNSAgg n = dnsAgg(x.dns);
    std::string row = worst && *worst == i ? "<tr style=\"background:#fde2e1\">" : "<tr>";
    row += "<td>" + std::to_string(x.number) + "</td><td>" + esc(formatDateBR(x.start)) + "</td><td>";
    row += x.severity ? esc(strf("%d/100 [%s]", x.severity->Total, x.severity->Label.c_str())) : "-";
    row += "</td><td>" + esc(p.lossMax ? num(p.lossMax) + "%" : "-") + "</td><td>" +
           esc(p.rttMean ? num(p.rttMean) + " ms" : "-") + "</td><td>" + esc(n.mean ? num(n.mean) + " ms" : "-") +
           "</td><td>";
    if (x.url) row += esc(x.url->Reachable ? strf("%d · %lld ms", x.url->StatusCode, x.url->HTTPLatencyMs) : "falhou");
    else row += "-";
    row += "</td><td>" + esc(x.saved ? x.file : "(não salvo)") + "</td></tr>";
    body += row;
  }
  body += "</table></section>\n";
  return html::page("Corvane — resumo do schedule", body);
}

}  // namespace corvane
