#include <gtest/gtest.h>

#include "report/sections.h"

namespace corvane {
namespace {

std::string head(const std::string& title) {
  return "\n======================================================================\n  " + title +
         "\n======================================================================\n";
}
std::string sub(const std::string& title) { return "\n  [ " + title + " ]\n  " + std::string(68, '-') + "\n"; }

std::string ntpSection(const std::optional<NTPDriftResult>& r) {
  txtFormatter f;
  writeNTPDriftSection(f, r);
  return f.result();
}

const std::string kNTPHead = head("NTP DRIFT (sincronização de relógio)");
const std::string kNTPSub = sub("Por servidor");

TEST(SockNTPSection, Texts) {
  EXPECT_EQ(ntpSection(std::nullopt), "");

  NTPDriftResult far;
  far.AnyReachable = true;
  far.MaxAbsOffsetSec = 90.0004;
  far.DurationMs = 212;
  far.Servers = {{"time.windows.com", true, 90.0004, 23, 2, ""},
                 {"time.nist.gov", false, 0, 0, 0, "udp read: read udp 10.0.0.5:4000->1.2.3.4:123: i/o timeout"}};
  EXPECT_EQ(ntpSection(far),
            kNTPHead +
                "  Algum servidor alcançável:   sim\n"
                "  Offset máximo absoluto:      90.000s\n"
                "  ⚠️  Offset > 5s pode causar falha silenciosa em Kerberos (auth M365 híbrido).\n"
                "  🔴 Offset > 60s certamente quebra autenticação. Verificar relógio do cliente.\n"
                "  Duração:                     212 ms\n" +
                kNTPSub +
                "    ✓ time.windows.com       offset +90.000s  RTT 23ms  stratum 2\n"
                "    ✗ time.nist.gov          udp read: read udp 10.0.0.5:4000->1.2.3.4:123: i/o timeout\n");

  NTPDriftResult mid;
  mid.AnyReachable = true;
  mid.MaxAbsOffsetSec = 7.2;
  mid.DurationMs = 40;
  mid.Servers = {{"a", true, -7.2, 10, 1, ""}, {"b", true, 1.1, 11, 3, ""},
                 {"z", true, 0, 12, 4, "invalid NTP response (transmit ts zero)"}};
  EXPECT_EQ(ntpSection(mid),
            kNTPHead +
                "  Algum servidor alcançável:   sim\n"
                "  Offset máximo absoluto:      7.200s\n"
                "  ⚠️  Offset > 5s pode causar falha silenciosa em Kerberos (auth M365 híbrido).\n"
                "  Duração:                     40 ms\n" +
                kNTPSub +
                "    ✓ a                      offset -7.200s  RTT 10ms  stratum 1\n"
                "    ✓ b                      offset +1.100s  RTT 11ms  stratum 3\n"
                "    ✓ z                      offset +0.000s  RTT 12ms  stratum 4\n");

  NTPDriftResult five;
  five.AnyReachable = true;
  five.MaxAbsOffsetSec = 5.0;
  EXPECT_EQ(ntpSection(five), kNTPHead +
                               "  Algum servidor alcançável:   sim\n"
                               "  Offset máximo absoluto:      5.000s\n"
                               "  Duração:                     0 ms\n");

  NTPDriftResult none;  // nobody answered: no warnings, "não"
  EXPECT_EQ(ntpSection(none), kNTPHead +
                               "  Algum servidor alcançável:   não\n"
                               "  Offset máximo absoluto:      0.000s\n"
                               "  Duração:                     0 ms\n");
}

}  // namespace
}  // namespace corvane
