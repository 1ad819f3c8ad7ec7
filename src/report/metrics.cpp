#include "report/metrics.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <optional>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "base/text.h"
#include "base/utf8.h"
#include "report/analysis.h"

namespace corvane {

std::string promLabelValue(std::string_view v) {
  // Long values are cut (on a character boundary): a label is an identity,
  // not a place for a whole error text.
  constexpr size_t kMax = 200;
  std::string out;
  size_t chars = 0;
  while (!v.empty() && chars < kMax) {
    auto [cp, len] = utf8::decode(v);
    v.remove_prefix(len);
    ++chars;
    if (cp == utf8::kInvalid) cp = 0xFFFD;
    if (cp == '\\') out += "\\\\";
    else if (cp == '"') out += "\\\"";
    else if (cp == '\n') out += "\\n";
    else if (cp < 0x20 || cp == 0x7F) continue;
    else utf8::append(out, cp);
  }
  return out;
}

std::string promValue(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace {

using Labels = std::vector<std::pair<std::string, std::string>>;

// Collects samples per family and writes each family once, HELP and TYPE
// first, in the order families were first used. A repeated label set (two
// ping targets that are the same address) keeps its first value: the
// textfile collector rejects a whole file with a duplicate series.
class Exposition {
 public:
  void gauge(const std::string& name, const std::string& help, const Labels& labels, double value) {
    auto [it, fresh] = index_.try_emplace(name, families_.size());
    if (fresh) families_.push_back({name, help, "", {}});
    Family& f = families_[it->second];
    std::string key;
    if (!labels.empty()) {
      key += '{';
      for (size_t i = 0; i < labels.size(); ++i) {
        if (i) key += ',';
        key += labels[i].first + "=\"" + promLabelValue(labels[i].second) + '"';
      }
      key += '}';
    }
    if (!f.seen.insert(key).second) return;
    f.samples += name + key + ' ' + promValue(value) + '\n';
  }
  std::string text() const {
    std::string out;
    for (const auto& f : families_) {
      out += "# HELP " + f.name + ' ' + f.help + '\n';
      out += "# TYPE " + f.name + " gauge\n";
      out += f.samples;
    }
    return out;
  }

 private:
  struct Family {
    std::string name, help, samples;
    std::set<std::string> seen;
  };
  std::vector<Family> families_;
  std::map<std::string, size_t> index_;
};

// Whole milliseconds over 1000, so the text is the decimal a reader expects
// (1773162309.25, not the nearest binary neighbour of the nanosecond count).
double secondsOf(Time t) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count()) /
         1000.0;
}
double ms(double v) { return v / 1000.0; }

void speedMetrics(Exposition& e, const SpeedResult& s) {
  if (!s.Error.empty()) return;
  // Bytes, the base unit of the convention (promtool flags "bits"): the
  // report's Mbps times 125000.
  e.gauge("corvane_download_bytes_per_second", "Download throughput of the speed test.", {}, s.DownloadMbps * 125000);
  if (s.UploadMbps > 0)
    e.gauge("corvane_upload_bytes_per_second", "Upload throughput of the speed test (measured by some methods only).",
            {}, s.UploadMbps * 125000);
  if (s.PingMs > 0)
    e.gauge("corvane_speed_latency_seconds", "Latency reported by the speed-test server.", {}, ms(s.PingMs));
  for (const auto& r : s.RegionLatency)
    if (r.OK)
      e.gauge("corvane_region_latency_seconds", "HTTP round trip to a cloud region.", {{"region", r.Region}},
              ms(r.RTTMs));
  // Latency under load is what a call feels while the line is busy
  // (bufferbloat); both figures only when measured.
  if (s.IdleLatencyMs > 0)
    e.gauge("corvane_speed_idle_latency_seconds", "HTTP round trip to the speed-test server, line idle (median).", {},
            ms(s.IdleLatencyMs));
  if (s.LoadedLatencyMs > 0)
    e.gauge("corvane_speed_loaded_latency_seconds",
            "HTTP round trip to the speed-test server while the download runs (median).", {}, ms(s.LoadedLatencyMs));
}

// "YYYY-MM-DDTHH:MM:SSZ", as the audit writes certificate times, to Unix
// time; nullopt for anything else.
std::optional<double> certTime(const std::string& text) {
  std::tm tm{};
  char z = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &z) != 7 ||
      z != 'Z')
    return std::nullopt;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<double>(::timegm(&tm));
}

}  // namespace

std::string renderMetrics(const DiagData& d, const MetricsRun& run) {
  Exposition e;
  e.gauge("corvane_info", "Version of corvane-cli that wrote these figures.", {{"version", d.Version}}, 1);
  e.gauge("corvane_run_timestamp_seconds", "When the diagnostic run (or schedule sample) started, Unix time.", {},
          secondsOf(run.started));
  e.gauge("corvane_run_duration_seconds", "How long the run (or schedule sample) took until its report was built.",
          {}, std::chrono::duration<double>(run.took).count());
  if (run.samples > 0) {
    e.gauge("corvane_schedule_sample", "Schedule mode: number of the sample these figures come from.", {},
            run.sample);
    e.gauge("corvane_schedule_samples", "Schedule mode: number of samples planned.", {}, run.samples);
  }

  if (d.SeverityScore) {
    const SeverityScore& s = *d.SeverityScore;
    e.gauge("corvane_severity_score", "Severity score of the run, 0 (everything wrong) to 100 (nothing found).", {},
            s.Total);
    const std::pair<const char*, int> areas[] = {{"network", s.Network},
                                                 {"m365", s.M365},
                                                 {"security", s.Security},
                                                 {"performance", s.Performance},
                                                 {"agents", s.Agents}};
    for (const auto& [a, v] : areas)
      e.gauge("corvane_severity_area_score",
              "Severity points per area (maxima: network 30, m365 25, security 20, performance 15, agents 10).",
              {{"area", a}}, v);
    e.gauge("corvane_severity_label_info", "Severity label of the run (OK, AVISO, ALERTA, CRITICO).",
            {{"label", s.Label}}, 1);
  }

  for (const auto& p : d.Pings) {
    if (p.Recv > 0) {
      for (const auto& [stat, v] :
           {std::pair{"min", p.MinMs}, std::pair{"avg", p.AvgMs}, std::pair{"max", p.MaxMs}})
        e.gauge("corvane_ping_rtt_seconds", "ICMP echo round-trip time per target.", {{"target", p.Target}, {"stat", stat}},
                ms(v));
      e.gauge("corvane_ping_jitter_seconds", "Mean absolute deviation of the ICMP round-trip time.",
              {{"target", p.Target}}, ms(p.JitterMs));
    }
    e.gauge("corvane_ping_loss_ratio", "Share of ICMP echo requests left unanswered, 0 to 1.", {{"target", p.Target}},
            p.LossPct / 100.0);
  }

  for (const auto& r : d.DNS) {
    if (r.Attempts > 0 && r.Fails < r.Attempts)
      e.gauge("corvane_dns_lookup_seconds", "Mean time of the successful name lookups per domain.",
              {{"domain", r.Domain}}, ms(r.AvgMs));
    if (r.Attempts > 0)
      e.gauge("corvane_dns_lookup_failure_ratio", "Share of failed name lookups per domain, 0 to 1.",
              {{"domain", r.Domain}}, static_cast<double>(r.Fails) / r.Attempts);
  }

  for (const auto& t : d.TCP) {
    Labels l = {{"host", t.Host}, {"port", std::to_string(t.Port)}};
    e.gauge("corvane_tcp_connect_up", "Whether the TCP connection could be opened (1) or not (0).", l, t.Success);
    if (t.Success) e.gauge("corvane_tcp_connect_seconds", "Time to open the TCP connection.", l, ms(t.LatencyMs));
  }

  if (d.Speed) speedMetrics(e, *d.Speed);

  for (const auto& t : d.Traces)
    e.gauge("corvane_traceroute_hops", "Number of hops listed by the route trace.", {{"target", t.Target}},
            static_cast<double>(t.Hops.size()));

  if (d.URLTest) {
    const URLTestResult& u = *d.URLTest;
    Labels l = {{"domain", u.Domain}};
    e.gauge("corvane_url_up", "Whether the site under test answered over HTTP (1) or not (0).", l, u.Reachable);
    if (u.Reachable) {
      e.gauge("corvane_url_status_code", "HTTP status of the final response of the site under test.", l, u.StatusCode);
      e.gauge("corvane_url_http_latency_seconds", "Request sent until final response headers.", l, ms(u.HTTPLatencyMs));
      e.gauge("corvane_url_ttfb_seconds", "Connection start until the first byte of the response.", l, ms(u.TTFBMs));
      e.gauge("corvane_url_dns_seconds", "Name lookup time of the site under test.", l, ms(u.DNSResolveMs));
      e.gauge("corvane_url_tls_handshake_seconds", "TLS handshake time of the site under test.", l,
              ms(u.TLSHandshakeMs));
    }
    // Only when a certificate was seen: an unreachable or plain-HTTP site
    // has no expiry, and a 0 would fire every "expires soon" alert.
    if (u.Reachable && (!u.SSLIssuer.empty() || !u.SSLCommonName.empty())) {
      e.gauge("corvane_url_cert_valid", "Whether the site's certificate was valid and trusted (1) or not (0).", l,
              u.SSLValid);
      e.gauge("corvane_url_cert_expiry_seconds",
              "Time left until the site's certificate expires, in whole days (negative once expired).", l,
              static_cast<double>(u.SSLExpireDays) * 86400);
    }
  }

  if (d.TLSAudit) {
    const TLSAuditResult& t = *d.TLSAudit;
    if (!t.OverallGrade.empty())
      e.gauge("corvane_tls_grade_info", "Overall TLS grade of the audited host.",
              {{"host", t.Host}, {"grade", t.OverallGrade}}, 1);
    if (t.Reachable) {
      const std::pair<const char*, bool> protos[] = {{"1.0", t.ProtoSupport.TLS10},
                                                     {"1.1", t.ProtoSupport.TLS11},
                                                     {"1.2", t.ProtoSupport.TLS12},
                                                     {"1.3", t.ProtoSupport.TLS13}};
      for (const auto& [v, on] : protos)
        e.gauge("corvane_tls_protocol_accepted", "Whether the audited host accepts a TLS version (1) or not (0).",
                {{"host", t.Host}, {"version", v}}, on);
      std::map<std::string, int> bySeverity = {{"CRITICO", 0}, {"ALERTA", 0}, {"AVISO", 0}};
      for (const auto& v : t.Vulnerabilities) ++bySeverity[v.Severity];
      for (const auto& [sev, n] : bySeverity)
        e.gauge("corvane_tls_vulnerabilities", "TLS weaknesses found on the audited host, per severity.",
                {{"host", t.Host}, {"severity", sev}}, n);
    }
    // The certificate's series exist only when a leaf was obtained.
    if (!t.Cert.Subject.empty() || !t.Cert.NotAfter.empty()) {
      e.gauge("corvane_tls_cert_trusted", "Whether the audited host's chain is trusted by the system store (1) or not (0).",
              {{"host", t.Host}}, t.ChainTrusted);
      if (auto at = certTime(t.Cert.NotAfter))
        e.gauge("corvane_tls_cert_not_after_timestamp_seconds",
                "When the audited host's certificate expires, Unix time.", {{"host", t.Host}}, *at);
    }
  }

  if (d.NTPDrift) {
    for (const auto& s : d.NTPDrift->Servers)
      if (s.Reachable)
        e.gauge("corvane_ntp_offset_seconds", "Clock offset against an NTP server (server minus local).",
                {{"server", s.Server}}, s.OffsetSec);
    if (d.NTPDrift->AnyReachable)
      e.gauge("corvane_ntp_max_abs_offset_seconds", "Largest absolute clock offset among the NTP servers that answered.",
              {}, d.NTPDrift->MaxAbsOffsetSec);
  }

  if (d.TeamsVoIP) {
    e.gauge("corvane_teams_stun_up", "Whether the Teams media relay answered STUN on UDP 3478 (1) or not (0).", {},
            d.TeamsVoIP->STUNReachable);
    if (d.TeamsVoIP->STUNReachable)
      e.gauge("corvane_teams_stun_rtt_seconds", "STUN round trip to the Teams media relay.", {},
              ms(static_cast<double>(d.TeamsVoIP->RTTMs)));
  }

  if (d.M365Health && d.M365Health->Probed)
    e.gauge("corvane_m365_active_issues", "Active Microsoft 365 service issues seen on the health pages.", {},
            d.M365Health->IssuesActive);

  if (d.WiFiScan && d.WiFiScan->Available) {
    e.gauge("corvane_wifi_access_points", "Wi-Fi access points visible in the survey.", {},
            static_cast<double>(d.WiFiScan->APs.size()));
    if (d.WiFiScan->Connected)
      e.gauge("corvane_wifi_signal_ratio", "Signal quality of the connected access point, 0 to 1.", {},
              d.WiFiScan->CurrentSignal / 100.0);
  }

  if (d.Perf) {
    e.gauge("corvane_cpu_load_ratio", "CPU load during the performance sample, 0 to 1.", {}, d.Perf->CPULoadPct / 100);
    e.gauge("corvane_memory_used_ratio", "Share of memory in use, 0 to 1.", {}, d.Perf->MemUsedPct / 100);
    for (const auto& k : d.Perf->Disks)
      e.gauge("corvane_disk_used_ratio", "Share of a file system in use, 0 to 1.", {{"mountpoint", k.Drive}},
              k.UsedPct / 100);
  }

  if (d.TCPHealth && d.TCPHealth->SegmentsSent > 0)
    e.gauge("corvane_tcp_retransmit_ratio", "Share of TCP segments retransmitted since boot, 0 to 1.", {},
            d.TCPHealth->RetransRatePct / 100);

  if (d.WANExposure && d.WANExposure->Error.empty()) {
    e.gauge("corvane_exposure_open_ports", "Ports of the public address that the exposure service lists as open.", {},
            static_cast<double>(d.WANExposure->Ports.size()));
    e.gauge("corvane_exposure_vulnerabilities", "Known vulnerabilities the exposure service lists for the public address.",
            {}, static_cast<double>(d.WANExposure->Vulns.size()));
  }

  // Findings: every one of the run (not only the three printed first), by
  // rule identifier, plus a count per severity that is 0 rather than absent.
  std::vector<Finding> all = collectFindings(d);
  std::map<std::string, int> count = {{"CRITICO", 0}, {"ALERTA", 0}, {"AVISO", 0}};
  for (const auto& f : all) ++count[f.Severity];
  for (const auto& [sev, n] : count)
    e.gauge("corvane_findings", "Findings of the run per severity.", {{"severity", sev}}, n);
  for (const auto& f : all)
    e.gauge("corvane_finding_info", "A finding of the run, by rule identifier.",
            {{"id", f.ID}, {"severity", f.Severity}, {"category", f.Category}}, 1);
  return e.text();
}

}  // namespace corvane
