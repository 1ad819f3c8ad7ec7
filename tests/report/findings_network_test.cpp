#include <gtest/gtest.h>

#include <functional>

#include "report/analysis.h"
#include "report/findings_test_util.h"

namespace corvane {
namespace {

using testutil::ids;
using IDs = std::vector<std::string>;

WiFiScan wifi(int signal, bool sticky = false, bool band = false) {
  WiFiScan w;
  w.Available = true;
  w.Connected = true;
  w.CurrentSSID = "Escritorio";
  w.CurrentBSSID = "aa:bb:cc:dd:ee:ff";
  w.CurrentBand = "2.4GHz";
  w.CurrentSignal = signal;
  w.StickyClient = sticky;
  w.BandImbalance = band;
  WiFiAP other;
  other.Channel = 11;
  WiFiAP cur;
  cur.Channel = 6;
  cur.IsCurrent = true;
  w.APs = {other, cur};
  return w;
}

DnsResult dns(std::string domain, int attempts, int fails, double avg) {
  DnsResult r;
  r.Domain = std::move(domain);
  r.Attempts = attempts;
  r.Fails = fails;
  r.AvgMs = avg;
  return r;
}

struct Case {
  const char* name;
  std::function<void(DiagData&)> setup;
  IDs want;
};

TEST(FindingsNetwork, RulesFireAtTheirThresholds) {
  const Case cases[] = {
      {"nothing collected", [](DiagData&) {}, {}},
      {"signal 29", [](DiagData& d) { d.WiFiScan = wifi(29); }, {"WIFI_SIGNAL_VERY_LOW"}},
      {"signal 1", [](DiagData& d) { d.WiFiScan = wifi(1); }, {"WIFI_SIGNAL_VERY_LOW"}},
      {"signal 30", [](DiagData& d) { d.WiFiScan = wifi(30); }, {"WIFI_SIGNAL_LOW"}},
      {"signal 49", [](DiagData& d) { d.WiFiScan = wifi(49); }, {"WIFI_SIGNAL_LOW"}},
      {"signal 50", [](DiagData& d) { d.WiFiScan = wifi(50); }, {}},
      {"signal 0", [](DiagData& d) { d.WiFiScan = wifi(0); }, {}},
      {"signal negative", [](DiagData& d) { d.WiFiScan = wifi(-5); }, {}},
      {"three wifi findings in order", [](DiagData& d) { d.WiFiScan = wifi(20, true, true); },
       {"WIFI_SIGNAL_VERY_LOW", "WIFI_STICKY_CLIENT", "WIFI_BAND_IMBALANCE"}},
      {"not connected", [](DiagData& d) { d.WiFiScan = wifi(20, true, true); d.WiFiScan->Connected = false; }, {}},
      {"not available", [](DiagData& d) { d.WiFiScan = wifi(20, true, true); d.WiFiScan->Available = false; }, {}},
      {"dns total failure", [](DiagData& d) { d.DNS = {dns("a", 5, 5, 0)}; }, {"DNS_RESOLVER_FAIL"}},
      {"dns slow", [](DiagData& d) { d.DNS = {dns("a", 5, 1, 600)}; }, {"DNS_SLOW"}},
      {"dns 500 exactly", [](DiagData& d) { d.DNS = {dns("a", 5, 0, 500)}; }, {}},
      {"dns 500.1", [](DiagData& d) { d.DNS = {dns("a", 5, 0, 500.1)}; }, {"DNS_SLOW"}},
      {"dns never attempted", [](DiagData& d) { d.DNS = {dns("a", 0, 0, 900)}; }, {}},
      {"dns failure beats slow", [](DiagData& d) { d.DNS = {dns("a", 5, 5, 900)}; }, {"DNS_RESOLVER_FAIL"}},
      {"dns name does not exist",
       [](DiagData& d) {
         d.DNS = {dns("a", 5, 5, 0), dns("b", 5, 5, 0), dns("c", 5, 4, 0)};
         d.DNS[0].FailureClass = "name_not_found";
         d.DNS[1].FailureClass = "dns_server_failure";
         d.DNS[2].FailureClass = "name_not_found";  // one answer came: not this rule
       },
       {"DNS_NAME_NOT_FOUND", "DNS_RESOLVER_FAIL"}},
      {"two dns failures", [](DiagData& d) { d.DNS = {dns("a", 5, 5, 0), dns("b", 5, 5, 0)}; },
       {"DNS_RESOLVER_FAIL", "DNS_RESOLVER_FAIL"}},
      {"hijack",
       [](DiagData& d) {
         d.Connectivity = ConnectivityInfo{};
         d.Connectivity->DNSHijack = DNSHijackResult{"x", {"10.0.0.1"}, {"1.2.3.4"}, false, "", ""};
       },
       {"DNS_HIJACK"}},
      {"hijack without public answer",
       [](DiagData& d) {
         d.Connectivity = ConnectivityInfo{};
         d.Connectivity->DNSHijack = DNSHijackResult{"x", {"10.0.0.1"}, {}, false, "", ""};
       },
       {}},
      {"udp answers rewritten on the path",
       [](DiagData& d) {
         d.Connectivity = ConnectivityInfo{};
         d.Connectivity->DNSHijack = DNSHijackResult{"x", {"10.9.9.9"}, {"10.9.9.9"}, true, "", ""};
         d.Connectivity->DNSHijack->IPsFromPublicTCP = {"1.2.3.4"};
         d.Connectivity->DNSHijack->Intercepted = true;
       },
       {"DNS_HIJACK"}},
      {"hijack lists match",
       [](DiagData& d) {
         d.Connectivity = ConnectivityInfo{};
         d.Connectivity->DNSHijack = DNSHijackResult{"x", {"1.2.3.4"}, {"1.2.3.4"}, true, "", ""};
       },
       {}},
      {"captive portal",
       [](DiagData& d) {
         d.Connectivity = ConnectivityInfo{};
         d.Connectivity->CaptivePortal = CaptivePortalResult{true, "http://x/generate_204", 302, ""};
       },
       {"CAPTIVE_PORTAL"}},
      {"captive portal not detected",
       [](DiagData& d) {
         d.Connectivity = ConnectivityInfo{};
         d.Connectivity->CaptivePortal = CaptivePortalResult{false, "http://x", 204, ""};
       },
       {}},
      {"m365 global beats issues",
       [](DiagData& d) {
         d.M365Health = M365HealthInfo{};
         d.M365Health->Probed = true;
         d.M365Health->GlobalIncident = true;
         d.M365Health->IssuesActive = 4;
       },
       {"M365_GLOBAL_INCIDENT"}},
      {"m365 issues",
       [](DiagData& d) {
         d.M365Health = M365HealthInfo{};
         d.M365Health->Probed = true;
         d.M365Health->IssuesActive = 1;
       },
       {"M365_SERVICE_ISSUE"}},
      {"m365 not probed",
       [](DiagData& d) {
         d.M365Health = M365HealthInfo{};
         d.M365Health->GlobalIncident = true;
         d.M365Health->IssuesActive = 4;
       },
       {}},
      {"each failed tcp",
       [](DiagData& d) {
         d.TCP = {{"a", 443, "A", false, 0, "e"}, {"b", 443, "B", true, 10, ""}, {"c", 993, "C", false, 0, "e"}};
       },
       {"TCP_M365_BLOCKED", "TCP_M365_BLOCKED"}},
      {"teams stun blocked", [](DiagData& d) { d.TeamsVoIP = TeamsVoIPResult{}; }, {"TEAMS_STUN_BLOCKED"}},
      {"teams stun ok",
       [](DiagData& d) {
         d.TeamsVoIP = TeamsVoIPResult{};
         d.TeamsVoIP->STUNReachable = true;
       },
       {}},
      {"group order",
       [](DiagData& d) {
         d.TeamsVoIP = TeamsVoIPResult{};
         d.TCP = {{"a", 443, "A", false, 0, "e"}};
         d.M365Health = M365HealthInfo{};
         d.M365Health->Probed = true;
         d.M365Health->IssuesActive = 2;
         d.Connectivity = ConnectivityInfo{};
         d.Connectivity->CaptivePortal = CaptivePortalResult{true, "u", 302, ""};
         d.Connectivity->DNSHijack = DNSHijackResult{"x", {"10.0.0.1"}, {"1.2.3.4"}, false, "", ""};
         d.DNS = {dns("a", 5, 1, 700)};
         d.WiFiScan = wifi(40, false, true);
       },
       {"WIFI_SIGNAL_LOW", "WIFI_BAND_IMBALANCE", "DNS_SLOW", "DNS_HIJACK", "CAPTIVE_PORTAL", "M365_SERVICE_ISSUE",
        "TCP_M365_BLOCKED", "TEAMS_STUN_BLOCKED"}},
  };
  for (const auto& c : cases) {
    DiagData d;
    c.setup(d);
    EXPECT_EQ(ids(collectFindings(d)), c.want) << c.name;
  }
}

TEST(FindingsNetwork, WiFiVeryLowTexts) {
  DiagData d;
  d.WiFiScan = wifi(20);
  auto fs = collectFindings(d);
  ASSERT_EQ(fs.size(), 1u);
  Finding want;
  want.ID = "WIFI_SIGNAL_VERY_LOW";
  want.Category = "Wi-Fi";
  want.Severity = "CRITICO";
  want.Score = 85;
  want.Confidence = 95;
  want.OwnerRole = "Analista N1";
  want.Artifact = "TomTicket";
  want.Timeline = "15min";
  want.Tension = "Cliente reporta lentidão severa e quedas em chamadas Teams/Zoom";
  want.Mechanism =
      "Sinal RSSI 20% no SSID Escritorio (BSSID aa:bb:cc:dd:ee:ff, canal 6 2.4GHz) — cliente distante do AP ou com "
      "interferência física";
  want.Title = "Sinal Wi-Fi muito baixo (20%) em Escritorio";
  want.Detail = "BSSID aa:bb:cc:dd:ee:ff canal 6 2.4GHz. Cliente longe do AP ou interferência.";
  want.NextAction =
      "No TomTicket aberto, oriente o cliente a aproximar do AP e reabrir as chamadas. Se persistir após 15min "
      "(cliente responde via Digisac), escalar para avaliar reposicionamento de AP ou troca de canal Wi-Fi.";
  testutil::expectFinding(fs[0], want);
}

TEST(FindingsNetwork, WiFiBlankFieldsAndNoCurrentAP) {
  DiagData d;
  d.WiFiScan = wifi(35, true);
  d.WiFiScan->CurrentSSID = "  ";
  d.WiFiScan->CurrentBand = "";
  for (auto& ap : d.WiFiScan->APs) ap.IsCurrent = false;
  auto fs = collectFindings(d);
  ASSERT_EQ(ids(fs), (IDs{"WIFI_SIGNAL_LOW", "WIFI_STICKY_CLIENT"}));
  EXPECT_EQ(fs[0].Mechanism, "Sinal RSSI 35% no SSID -, canal 0 - — aceitável mas degrada VoIP/vídeo");
  EXPECT_EQ(fs[0].Title, "Sinal Wi-Fi fraco (35%) em -");
  EXPECT_EQ(fs[0].Detail, "Canal 0 -. Aceitável mas degrada UX VoIP/video.");
  EXPECT_EQ(fs[1].Mechanism,
            "Estação ancorada em - (35%) ignorando outro AP do mesmo SSID com sinal >70% — falta fast-roaming "
            "802.11k/v/r no controller");
  EXPECT_EQ(fs[1].Detail, "Cliente preso em - (35%) ignorando AP do mesmo SSID com sinal >70%.");
}

TEST(FindingsNetwork, DNSResolverTexts) {
  struct Case {
    const char* name;
    std::function<void(DiagData&)> net;
    std::string resolver;
  } cases[] = {
      {"no network record", [](DiagData&) {}, "configurado"},
      {"no servers", [](DiagData& d) { d.Net = NetInfo{}; }, "configurado"},
      {"first server trimmed",
       [](DiagData& d) {
         d.Net = NetInfo{};
         d.Net->DNSServers = {" 192.168.1.1 ", "8.8.8.8"};
       },
       "192.168.1.1"},
      {"blank server",
       [](DiagData& d) {
         d.Net = NetInfo{};
         d.Net->DNSServers = {" "};
       },
       "-"},
  };
  for (const auto& c : cases) {
    DiagData d;
    c.net(d);
    d.DNS = {dns(" exemplo.com.br ", 5, 5, 0), dns("", 5, 2, 612.5)};
    auto fs = collectFindings(d);
    ASSERT_EQ(ids(fs), (IDs{"DNS_RESOLVER_FAIL", "DNS_SLOW"})) << c.name;
    const std::string& r = c.resolver;
    EXPECT_EQ(fs[0].Mechanism, "Resolver " + r + " falhou 100% das tentativas (5/5) ao resolver exemplo.com.br");
    EXPECT_EQ(fs[0].Title, "DNS não resolve exemplo.com.br (5/5 falhas)");
    EXPECT_EQ(fs[0].Detail, "Resolver: " + r + ". Resolução total falhou.");
    // The command line quotes the domain as collected, untrimmed.
    EXPECT_EQ(fs[0].NextAction,
              "No TomTicket, orientar a alterar resolver do adaptador para 1.1.1.1 e 8.8.8.8 (validar com 'nslookup  "
              "exemplo.com.br  1.1.1.1'). Em paralelo, verificar com TI cliente se firewall corp bloqueou DNS "
              "recursivo.");
    EXPECT_EQ(fs[1].Mechanism, "Resolver " + r + " leva 612ms em média para resolver - (esperado <100ms)");
    EXPECT_EQ(fs[1].Title, "DNS lento (612ms média) para -");
    EXPECT_EQ(fs[1].Detail, "Resolver " + r + ". Esperado <100ms.");
  }
}

// A resolver that answers "no such name" is working: the finding names the
// answer and never tells the customer to change resolvers.
TEST(FindingsNetwork, NameNotFoundIsNotAResolverFailure) {
  DiagData d;
  d.Net = NetInfo{};
  d.Net->DNSServers = {"192.168.0.1"};
  d.DNS = {dns("microsoft.com", 5, 5, 0)};
  d.DNS[0].FailureClass = "name_not_found";
  auto fs = collectFindings(d);
  ASSERT_EQ(ids(fs), (IDs{"DNS_NAME_NOT_FOUND"}));
  EXPECT_EQ(fs[0].Severity, "ALERTA");
  EXPECT_EQ(fs[0].Title, "DNS responde que microsoft.com não existe (NXDOMAIN)");
  EXPECT_EQ(fs[0].Mechanism,
            "Resolver 192.168.0.1 respondeu em 5/5 tentativas que microsoft.com não existe (NXDOMAIN) — o resolver "
            "funciona; o nome é que não existe para ele");
  EXPECT_NE(fs[0].NextAction.find("dig microsoft.com @1.1.1.1"), std::string::npos) << fs[0].NextAction;
  EXPECT_EQ(fs[0].NextAction.find("alterar resolver"), std::string::npos) << fs[0].NextAction;
  EXPECT_TRUE(fs[0].HasTensionFirst());
}

TEST(FindingsNetwork, HijackCaptiveM365TeamsTexts) {
  DiagData d;
  d.Connectivity = ConnectivityInfo{};
  d.Connectivity->DNSHijack =
      DNSHijackResult{"cloudflare-dns.com", {"10.0.0.5", "10.0.0.6"}, {"104.16.248.249"}, false, "", ""};
  d.Connectivity->CaptivePortal = CaptivePortalResult{true, "", 302, ""};
  d.M365Health = M365HealthInfo{};
  d.M365Health->Probed = true;
  d.M365Health->GlobalIncident = true;
  d.TeamsVoIP = TeamsVoIPResult{};
  auto fs = collectFindings(d);
  ASSERT_EQ(ids(fs), (IDs{"DNS_HIJACK", "CAPTIVE_PORTAL", "M365_GLOBAL_INCIDENT", "TEAMS_STUN_BLOCKED"}));
  EXPECT_EQ(fs[0].Mechanism,
            "Resolver configurado retorna [10.0.0.5 10.0.0.6] para cloudflare-dns.com, mas 1.1.1.1 retorna "
            "[104.16.248.249] — divergência indica proxy transparente, DNS comprometido ou MITM");
  EXPECT_EQ(fs[0].Detail, "Configurado retorna [10.0.0.5 10.0.0.6], 1.1.1.1 retorna [104.16.248.249].");
  EXPECT_EQ(fs[1].Mechanism,
            "Captive portal ativo: endpoint - retorna HTTP 302 (esperado 204 quando rede livre)");

  // Rewritten UDP answers name both paths, not the configured resolver.
  d.Connectivity->DNSHijack =
      DNSHijackResult{"cloudflare-dns.com", {"10.9.9.9"}, {"10.9.9.9"}, true, "", ""};
  d.Connectivity->DNSHijack->IPsFromPublicTCP = {"104.16.248.249"};
  d.Connectivity->DNSHijack->Intercepted = true;
  auto ic = collectFindings(d);
  ASSERT_EQ(ic[0].ID, "DNS_HIJACK");
  EXPECT_EQ(ic[0].Title, "DNS interceptado no caminho (cloudflare-dns.com)");
  EXPECT_EQ(ic[0].Detail, "UDP/53 retorna [10.9.9.9], TCP/53 retorna [104.16.248.249].");
  EXPECT_TRUE(ic[0].HasTensionFirst());
  EXPECT_EQ(fs[1].Detail, "Endpoint - retorna HTTP 302 (esperado 204).");
  EXPECT_EQ(fs[2].Artifact, "TomTicket + admin.microsoft.com");
  EXPECT_EQ(fs[2].Mechanism,
            "Microsoft Service Health (portal.office.com/servicestatus) reporta incidente em escala global ativo no "
            "momento da coleta");
  EXPECT_EQ(fs[2].NextAction,
            "No TomTicket, confirmar incidente em https://portal.office.com/servicestatus e comunicar cliente que é "
            "incidente Microsoft (não problema dele). Anexar ID do incidente Microsoft no ticket e monitorar até "
            "resolved.");
  EXPECT_EQ(fs[3].Mechanism,
            "UDP 3478 não alcança stun.l.google.com — Teams cai pra TCP fallback (relay TURN) que tem maior latência "
            "e jitter, degradando UX de voz/vídeo");
  EXPECT_EQ(fs[3].Detail,
            "UDP 3478 não alcança stun.l.google.com. Chamadas Teams cairão para TCP fallback (qualidade ruim).");

  d.M365Health->GlobalIncident = false;
  d.M365Health->IssuesActive = 3;
  const auto again = collectFindings(d);
  const Finding* issue = testutil::byID(again, "M365_SERVICE_ISSUE");
  ASSERT_NE(issue, nullptr);
  EXPECT_EQ(issue->Title, "3 issue(s) ativos no Microsoft 365");
  EXPECT_EQ(issue->Mechanism,
            "3 issue(s) ativos reportados pela Microsoft em serviços específicos do M365 no momento da coleta");
  EXPECT_EQ(issue->NextAction,
            "No TomTicket, confirmar quais serviços afetados consultando portal.office.com/servicestatus e "
            "admin.microsoft.com. Comunicar cliente o escopo (ex.: 'Teams degradado, Outlook normal') antes de "
            "prosseguir.");
}

TEST(FindingsNetwork, TCPBlockedUsesDashFormAndRawHost) {
  DiagData d;
  d.TCP = {{" outlook.office365.com", 993, "IMAP", false, 0, "dial tcp: i/o timeout"}};
  auto fs = collectFindings(d);
  ASSERT_EQ(fs.size(), 1u);
  EXPECT_EQ(fs[0].Title, "Porta TCP M365 bloqueada: outlook.office365.com:993");
  EXPECT_EQ(fs[0].Detail, "Erro: dial tcp: i/o timeout");
  EXPECT_EQ(fs[0].NextAction,
            "No TomTicket, escalar para TI cliente: validar firewall corp permite saída para  outlook.office365.com "
            "na porta 993 (sem SSL inspection no path M365). Comparar com lista oficial Microsoft de endpoints M365.");
}

}  // namespace
}  // namespace corvane
