#include "report/build.h"

#include <re2/re2.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "base/text.h"
#include "base/utf8.h"
#include "build_config.h"
#include "report/analysis.h"
#include "report/sections.h"

namespace corvane {

namespace {
const std::string kRule70(70, '=');
}

void writeHeader(formatter& f, const DiagData& d) {
  f.writeLine(kRule70);
  f.writeLine("  " + (d.Version.empty() ? std::string("2.0") : d.Version));
  f.writeLine(kRule70);
  f.writeField("Gerado em", formatDateBR(d.GeneratedAt));
  if (!d.Nome.empty()) f.writeField("Solicitante", d.Nome);
  if (!d.Email.empty()) f.writeField("Email", d.Email);
  if (!d.Descricao.empty()) {
    f.writeLine("");
    f.writeLine("  Descrição do problema:");
    for (const auto& piece : split(d.Descricao, "\n")) f.writeLine("    " + piece);
  }
}

void writeFooter(formatter& f, const DiagData& d) {
  f.writeLine("");
  f.writeLine(kRule70);
  f.writeLine("  ");
  f.writeLine(std::string("  ") + build::kSupportEmail + "  |  " + build::kSupportPhone1 + "  |  " +
              build::kSupportPhone2);
  f.writeLine("  Relatório gerado em: " + formatDateBR(d.GeneratedAt) + " " + zoneAbbrev(d.GeneratedAt));
  f.writeLine(kRule70);
}

void FinishRecord(DiagData& d, const MSPHealthCollector& collectMSP) {
  Sanitize(d);
  // The gateway/proxy checks touch the network: once per record only.
  if (!d.MSPHealth && collectMSP) {
    d.MSPHealth = collectMSP(d.Net);
    creditGatewayAnswers(*d.MSPHealth, d.Pings, d.TCP);
    // Collected after the record was sanitised: clean its texts the same way.
    forEachString(*d.MSPHealth, [](std::string& s) { s = sanitizeStr(s); });
  }
  // The score is recomputed on every call so it always matches the data.
  d.SeverityScore = ComputeSeverity(d);
  AppendCorrelationsToFindings(*d.SeverityScore, FindCorrelations(d));
  d.Findings = rankedFindings(d);
}

namespace {

bool wasSkipped(const DiagData& d, std::string_view step) {
  return std::find(d.Skipped.begin(), d.Skipped.end(), step) != d.Skipped.end();
}

// A section whose steps may be skipped (-skip): when all of them were, the
// section's title and one line per step say so in its place; when some
// were, those lines follow what the others found.
void sectionOf(formatter& f, const DiagData& d, std::initializer_list<std::string_view> steps, const char* title,
               const std::function<void()>& write) {
  bool all = true, any = false;
  for (auto s : steps) {
    const bool skipped = wasSkipped(d, s);
    all = all && skipped;
    any = any || skipped;
  }
  if (all) f.writeSection(title);
  else write();
  if (!any) return;
  for (auto s : steps)
    if (wasSkipped(d, s)) f.writeLine("  Etapa pulada a pedido (-skip " + std::string(s) + ").");
}

}  // namespace

const std::vector<std::string_view>& reportedSkippableSteps() {
  static const std::vector<std::string_view> steps = {
      "sysinfo", "security", "agents", "netinfo", "wifi",       "ping",   "dns",        "speed",      "tcp",
      "traceroute", "perf",  "wan",    "geoip-db", "exposure",  "url-test", "host-reach", "tls-audit", "port-check",
      "mail",    "ipv6",     "ntp",    "nat-stun", "connectivity", "mtu", "hwextra",    "m365",       "teams-voip",
      "tcp-health", "replay", "quick-look"};
  return steps;
}

void buildReport(formatter& f, const DiagData& d) {
  writeHeader(f, d);
  writeTop3Section(f, d);
  sectionOf(f, d, {"sysinfo"}, "SISTEMA", [&] { writeSysSection(f, d.Sys); });
  sectionOf(f, d, {"security"}, "SEGURANCA E IDENTIFICACAO", [&] { writeSecuritySection(f, d.Sec); });
  sectionOf(f, d, {"agents"}, "AGENTES DE GERENCIAMENTO", [&] { writeAgentsSection(f, d.Agents); });
  sectionOf(f, d, {"netinfo"}, "REDE", [&] { writeNetSection(f, d.Net); });
  sectionOf(f, d, {"wifi"}, "WI-FI MULTI-AP + ROAMING", [&] { writeWiFiSection(f, d.WiFiScan); });
  sectionOf(f, d, {"ping"}, "LATÊNCIA (PING)", [&] { writePingSection(f, d.Pings); });
  sectionOf(f, d, {"dns"}, "DNS", [&] { writeDNSSection(f, d.DNS); });
  sectionOf(f, d, {"speed"}, "VELOCIDADE", [&] { writeSpeedSection(f, d.Speed); });
  sectionOf(f, d, {"tcp"}, "CONECTIVIDADE TCP", [&] { writeTCPSection(f, d.TCP); });
  sectionOf(f, d, {"traceroute"}, "TRACEROUTE", [&] { writeTracerouteSection(f, d.Traces); });
  sectionOf(f, d, {"perf"}, "DESEMPENHO LOCAL", [&] { writePerfSection(f, d.Perf); });
  sectionOf(f, d, {"wan", "geoip-db"}, "CONEXAO DE SAIDA", [&] { writeWANSection(f, d.WAN); });
  sectionOf(f, d, {"exposure"}, "EXPOSICAO INTERNET (SHODAN)", [&] { writeWANExposureSection(f, d.WANExposure); });
  sectionOf(f, d, {"url-test"}, "DIAGNÓSTICO DE SITE", [&] { writeURLTestSection(f, d.URLTest); });
  sectionOf(f, d, {"host-reach"}, "ALCANCE DE HOST/IP (via VPN)", [&] { writeHostReachSection(f, d.HostReach); });
  sectionOf(f, d, {"tls-audit"}, "AUDITORIA TLS/SSL", [&] { writeTLSAuditSection(f, d.TLSAudit); });
  sectionOf(f, d, {"port-check"}, "PORTAS TCP", [&] { writePortCheckSection(f, d.PortCheck); });
  sectionOf(f, d, {"mail"}, "SONDAS EMAIL M365 (SMTP / IMAP / POP3)", [&] { writeMailProbeSection(f, d.MailProbe); });
  sectionOf(f, d, {"ipv6"}, "IPv6 REACHABILITY", [&] { writeIPv6Section(f, d.IPv6); });
  sectionOf(f, d, {"ntp"}, "NTP DRIFT (sincronização de relógio)", [&] { writeNTPDriftSection(f, d.NTPDrift); });
  sectionOf(f, d, {"nat-stun"}, "NAT TYPE (STUN)", [&] { writeNATSTUNSection(f, d.NATSTUN); });
  writeMSPHealthSection(f, d.MSPHealth);
  sectionOf(f, d, {"connectivity", "mtu"}, "CONECTIVIDADE AVANCADA",
            [&] { writeConnectivitySection(f, d.Connectivity, d.MTU); });
  sectionOf(f, d, {"hwextra"}, "HARDWARE E SEGURANCA — DETALHES", [&] { writeHWExtraSection(f, d.HW); });
  sectionOf(f, d, {"m365"}, "STATUS DO MICROSOFT 365", [&] { writeM365HealthSection(f, d.M365Health); });
  sectionOf(f, d, {"teams-voip"}, "TEAMS VOIP (UDP 3478 / STUN)", [&] { writeTeamsVoIPSection(f, d.TeamsVoIP); });
  sectionOf(f, d, {"tcp-health"}, "SAUDE TCP / VPN", [&] { writeTCPHealthSection(f, d.TCPHealth, d.Net); });
  sectionOf(f, d, {"replay"}, "REPLAY", [&] { writeReplaySection(f, d.Replay); });
  writeSeveritySection(f, d.SeverityScore);
  writeAnalysis(f, d);
  sectionOf(f, d, {"quick-look"}, "VERIFICAÇÃO RÁPIDA DA REDE", [&] { writeQuickLookSection(f, d.QuickLook); });
  writeFooter(f, d);
}

std::string RenderReport(const DiagData& d) {
  txtFormatter f;
  buildReport(f, d);
  return f.result();
}

std::string Build(DiagData& d, const MSPHealthCollector& collectMSP) {
  FinishRecord(d, collectMSP);
  return RenderReport(d);
}

std::string formatDuration(Duration d) {
  if (d.count() <= 0) return "-";
  long long hours = std::chrono::duration_cast<std::chrono::hours>(d).count();
  long long days = hours / 24;
  long long remHours = hours - 24 * days;
  long long minutes = std::chrono::duration_cast<std::chrono::minutes>(d).count() % 60;
  if (days > 0) return strf("%lldd %lldh %lldmin", days, remHours, minutes);
  return strf("%lldh %lldmin", remHours, minutes);
}

// ---- sanitizer

namespace {
const RE2& reANSI() {
  static const RE2 re("\\x1b\\[[0-?]*[ -/]*[@-~]");
  return re;
}

void clean(std::string& s) { s = sanitizeStr(s); }
}  // namespace

std::string sanitizeStr(std::string_view text) {
  // Plain printable ASCII (the common case) has nothing to remove.
  bool plain = true;
  for (unsigned char c : text)
    if ((c < 32 && c != 9 && c != 10 && c != 13) || c >= 127) {
      plain = false;
      break;
    }
  if (plain) return std::string(text);
  std::string stripped(text);
  RE2::GlobalReplace(&stripped, reANSI(), "");
  std::string out;
  out.reserve(stripped.size());
  std::string_view s = stripped;
  size_t i = 0;
  while (i < s.size()) {
    auto [cp, len] = utf8::decode(s.substr(i));
    if (cp == utf8::kInvalid) {
      utf8::append(out, 0xFFFD);
    } else if (cp == 9 || cp == 10 || cp == 13 || (cp >= 32 && cp != 127 && (cp < 128 || cp > 159))) {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

// Every text of the record is cleaned, not a chosen few: addresses, place
// and provider names, banners, certificate subjects, feed titles and
// exposure tags all come from peers that may be hostile, and a list of
// fields would always be one field short.
void Sanitize(DiagData& d) { forEachString(d, [](std::string& s) { clean(s); }); }

}  // namespace corvane
