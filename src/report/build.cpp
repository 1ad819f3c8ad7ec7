#include "report/build.h"

#include <re2/re2.h>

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
}

void buildReport(formatter& f, const DiagData& d) {
  writeHeader(f, d);
  writeTop3Section(f, d);
  writeSysSection(f, d.Sys);
  writeSecuritySection(f, d.Sec);
  writeAgentsSection(f, d.Agents);
  writeNetSection(f, d.Net);
  writeWiFiSection(f, d.WiFiScan);
  writePingSection(f, d.Pings);
  writeDNSSection(f, d.DNS);
  writeSpeedSection(f, d.Speed);
  writeTCPSection(f, d.TCP);
  writeTracerouteSection(f, d.Traces);
  writePerfSection(f, d.Perf);
  writeWANSection(f, d.WAN);
  writeWANExposureSection(f, d.WANExposure);
  writeURLTestSection(f, d.URLTest);
  writeHostReachSection(f, d.HostReach);
  writeTLSAuditSection(f, d.TLSAudit);
  writePortCheckSection(f, d.PortCheck);
  writeMailProbeSection(f, d.MailProbe);
  writeIPv6Section(f, d.IPv6);
  writeNTPDriftSection(f, d.NTPDrift);
  writeNATSTUNSection(f, d.NATSTUN);
  writeMSPHealthSection(f, d.MSPHealth);
  writeConnectivitySection(f, d.Connectivity, d.MTU);
  writeHWExtraSection(f, d.HW);
  writeM365HealthSection(f, d.M365Health);
  writeTeamsVoIPSection(f, d.TeamsVoIP);
  writeTCPHealthSection(f, d.TCPHealth, d.Net);
  writeReplaySection(f, d.Replay);
  writeSeveritySection(f, d.SeverityScore);
  writeAnalysis(f, d);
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
