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

template <class T, class W>
std::string render(W writer, const std::optional<T>& rec) {
  txtFormatter f;
  writer(f, rec);
  return f.result();
}

TEST(SockSTUNSection, NATTexts) {
  EXPECT_EQ(render<NATTypeResult>(writeNATSTUNSection, std::nullopt), "");
  NATTypeResult behind{"behind-nat", "203.0.113.7:61000", "10.0.0.5:40000", "stun.l.google.com:19302", 18, true, ""};
  EXPECT_EQ(render<NATTypeResult>(writeNATSTUNSection, behind),
            head("NAT TYPE (STUN)") +
                "  Servidor STUN:               stun.l.google.com:19302\n"
                "  Alcançável:                  sim\n"
                "  Tipo de NAT:                 behind-nat\n"
                "  Endereço local:              10.0.0.5:40000\n"
                "  Endereço mapeado (público):  203.0.113.7:61000\n"
                "  RTT:                         18 ms\n"
                "  ℹ️  Cliente atrás de NAT — UX Teams/Zoom pode degradar em chamadas P2P.\n");
  NATTypeResult failed;
  failed.Server = "stun.l.google.com:19302";
  failed.Error = "udp dial: no such host";
  EXPECT_EQ(render<NATTypeResult>(writeNATSTUNSection, failed),
            head("NAT TYPE (STUN)") +
                "  Servidor STUN:               stun.l.google.com:19302\n"
                "  Alcançável:                  não\n"
                "  Tipo de NAT:                 \n"
                "  ⚠️  udp dial: no such host\n");
}

TEST(SockSTUNSection, TeamsTexts) {
  EXPECT_EQ(render<TeamsVoIPResult>(writeTeamsVoIPSection, std::nullopt), "");
  TeamsVoIPResult ok{true, 42, "stun.l.google.com:19302", "203.0.113.7", 61000,
                     "Sem resposta STUN — UDP 3478 possivelmente bloqueado: i/o timeout"};
  EXPECT_EQ(render<TeamsVoIPResult>(writeTeamsVoIPSection, ok),
            head("TEAMS VOIP (UDP 3478 / STUN)") +
                "  STUN binding:                OK\n"
                "  Servidor:                    stun.l.google.com:19302\n"
                "  RTT:                         42 ms\n"
                "  IP público (NAT):            203.0.113.7:61000\n");
  TeamsVoIPResult noIP{true, 7, "worldaz.tr.teams.microsoft.com:3478", "", 0, ""};
  EXPECT_EQ(render<TeamsVoIPResult>(writeTeamsVoIPSection, noIP),
            head("TEAMS VOIP (UDP 3478 / STUN)") +
                "  STUN binding:                OK\n"
                "  Servidor:                    worldaz.tr.teams.microsoft.com:3478\n"
                "  RTT:                         7 ms\n");
  TeamsVoIPResult down;
  down.Note = "Sem resposta STUN — UDP 3478 possivelmente bloqueado: i/o timeout";
  EXPECT_EQ(render<TeamsVoIPResult>(writeTeamsVoIPSection, down),
            head("TEAMS VOIP (UDP 3478 / STUN)") +
                "  STUN binding:                FALHOU — UDP 3478 possivelmente bloqueado\n"
                "  Sem resposta STUN — UDP 3478 possivelmente bloqueado: i/o timeout\n"
                "  [CRITICO]  Teams VoIP não funcionará sem UDP 3478. Liberar firewall.\n");
  EXPECT_EQ(render<TeamsVoIPResult>(writeTeamsVoIPSection, TeamsVoIPResult{}),
            head("TEAMS VOIP (UDP 3478 / STUN)") +
                "  STUN binding:                FALHOU — UDP 3478 possivelmente bloqueado\n"
                "  [CRITICO]  Teams VoIP não funcionará sem UDP 3478. Liberar firewall.\n");
}

TEST(SockIPv6Section, Texts) {
  EXPECT_EQ(render<IPv6Result>(writeIPv6Section, std::nullopt), "");
  IPv6Result r;
  r.HasIPv6Address = true;
  r.IPv6Addresses = {"2001:db8::5", "fd00::2"};
  r.AAAAResolves = true;
  r.TCPv6Reachable = true;
  r.DurationMs = 310;
  r.Targets = {{"ipv6.google.com", true, "2001:db8::1", true, 443, 21, ""},
               {"outlook.office365.com", true, "2001:db8::2", false, 443, 3000, "TCPv6 dial failed: i/o timeout"},
               {"www.cloudflare.com", false, "", false, 443, 0, "AAAA lookup failed"}};
  EXPECT_EQ(render<IPv6Result>(writeIPv6Section, r),
            head("IPv6 REACHABILITY") +
                "  IPv6 local disponível:       sim\n"
                "  Endereços locais:            2001:db8::5, fd00::2\n"
                "  AAAA resolve:                sim\n"
                "  TCPv6 alcançável:            sim\n"
                "  Duração:                     310 ms\n" +
                sub("Por destino") +
                "    ✓ ipv6.google.com                2001:db8::1 (21ms)\n"
                "    △ outlook.office365.com          AAAA 2001:db8::2 — TCPv6 falhou\n"
                "    ✗ www.cloudflare.com             AAAA lookup failed\n");
  IPv6Result bare;
  EXPECT_EQ(render<IPv6Result>(writeIPv6Section, bare),
            head("IPv6 REACHABILITY") +
                "  IPv6 local disponível:       não\n"
                "  AAAA resolve:                não\n"
                "  TCPv6 alcançável:            não\n"
                "  Duração:                     0 ms\n");
}

TEST(SockPortCheckSection, Texts) {
  EXPECT_EQ(render<PortCheckResult>(writePortCheckSection, std::nullopt), "");
  EXPECT_EQ(render<PortCheckResult>(writePortCheckSection, PortCheckResult{}), "");
  PortCheckResult blank;
  blank.Host = "   ";
  blank.Error = "host vazio";
  EXPECT_EQ(render<PortCheckResult>(writePortCheckSection, blank),
            head("PORTAS TCP —    ") + "  [erro] host vazio\n");
  PortCheckResult p;
  p.Host = "www.exemplo.com.br";
  p.Resolved = "203.0.113.10";
  p.DurationMs = 1004;
  p.Results = {{443, "HTTPS", true, 12, ""},
               {587, "SMTP submission", false, 1000, "i/o timeout"},
               {8443, "TCP/8443", false, 0,
                "connect: a very long error text that goes past forty bytes"}};
  EXPECT_EQ(render<PortCheckResult>(writePortCheckSection, p),
            head("PORTAS TCP — www.exemplo.com.br") +
                "  Resolvido para:              203.0.113.10\n"
                "  Portas testadas:             3\n"
                "  Abertas:                     1\n"
                "  Duração total:               1004 ms\n" +
                sub("Resultado por porta") +
                "    ✓ 443   HTTPS                aberta     12 ms \n"
                "    ✗ 587   SMTP submission      fechada  1000 ms i/o timeout\n"
                "    ✗ 8443  TCP/8443             fechada     0 ms connect: a very long error text that ...\n");
  p.Resolved = p.Host;  // a literal resolves to itself: no line
  EXPECT_EQ(render<PortCheckResult>(writePortCheckSection, p).find("Resolvido para"), std::string::npos);
}

TEST(SockHostReachSection, Texts) {
  EXPECT_EQ(render<HostReachResult>(writeHostReachSection, std::nullopt), "");
  EXPECT_EQ(render<HostReachResult>(writeHostReachSection, HostReachResult{}), "");
  HostReachResult h;
  h.Target = "https://intranet:3478/x";
  h.Host = "intranet";
  h.Port = 3478;
  h.ResolvedIP = "10.1.2.3";
  h.PingOK = true;
  h.PingRTTms = 4;
  h.PortResults = {{3478, "TCP/3478", true, 3, ""}};
  h.AnyPortOpen = true;
  h.Summary = "Host intranet (10.1.2.3): alcançável — porta 3478 aberta";
  EXPECT_EQ(render<HostReachResult>(writeHostReachSection, h),
            head("ALCANCE DE HOST/IP (via VPN)") +
                "  Host intranet (10.1.2.3): alcançável — porta 3478 aberta\n"
                "\n"
                "  Alvo:                        intranet\n"
                "  IP resolvido:                10.1.2.3\n"
                "  Host vivo (probe):           respondeu (~4ms)\n" +
                sub("Portas testadas") + "    TCP/3478/3478:             ABERTA (3ms)\n");  // label is service/port
  HostReachResult dns;
  dns.Target = "nohost.invalid";
  dns.Host = "nohost.invalid";
  dns.DNSError = "no such host";
  dns.PortResults = {{443, "HTTPS", false, 0, "no such host"}, {22, "SSH", false, 0, "no such host"}};
  dns.Summary = "Host nohost.invalid: NÃO alcançável";
  EXPECT_EQ(render<HostReachResult>(writeHostReachSection, dns),
            head("ALCANCE DE HOST/IP (via VPN)") +
                "  Host nohost.invalid: NÃO alcançável\n"
                "\n"
                "  Alvo:                        nohost.invalid\n"
                "  Erro DNS:                    no such host\n"
                "  Host vivo (probe):           sem resposta\n" +
                sub("Portas testadas") +
                "    HTTPS/443:                 fechada/sem resposta\n"
                "    SSH/22:                    fechada/sem resposta\n");
}

}  // namespace
}  // namespace corvane
