#include <gtest/gtest.h>

#include <functional>

#include "report/analysis.h"

namespace corvane {
namespace {

std::vector<std::string> titles(const std::vector<Correlation>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.Title);
  return out;
}

void hijack(DiagData& d, std::vector<std::string> cfg, std::vector<std::string> pub, bool match) {
  if (!d.Connectivity) d.Connectivity = ConnectivityInfo{};
  d.Connectivity->DNSHijack = DNSHijackResult{"x", std::move(cfg), std::move(pub), match, "", ""};
}

TEST(Correlations, RulesAndBoundaries) {
  struct Case {
    const char* name;
    std::function<void(DiagData&)> setup;
    std::vector<std::string> want;
  } cases[] = {
      {"nothing", [](DiagData&) {}, {}},
      {"public lookup failed", [](DiagData& d) { hijack(d, {"10.0.0.1"}, {}, false); }, {}},
      {"divergent", [](DiagData& d) { hijack(d, {"10.0.0.1"}, {"1.2.3.4"}, false); }, {"DNS divergente"}},
      {"divergent, config empty", [](DiagData& d) { hijack(d, {}, {"1.1.1.1"}, false); }, {}},
      {"matching", [](DiagData& d) { hijack(d, {"1.1.1.1"}, {"1.1.1.1"}, true); }, {}},
      {"divergent + invalid cert",
       [](DiagData& d) {
         hijack(d, {"10.0.0.1"}, {"1.2.3.4"}, false);
         d.URLTest = URLTestResult{};
         d.URLTest->Reachable = true;
       },
       {"TLS inspection ativo"}},
      {"divergent + unreachable url",
       [](DiagData& d) {
         hijack(d, {"10.0.0.1"}, {"1.2.3.4"}, false);
         d.URLTest = URLTestResult{};
       },
       {"DNS divergente"}},
      {"teams blocked, no teams label",
       [](DiagData& d) {
         d.TeamsVoIP = TeamsVoIPResult{};
         d.TCP = {{"teams.microsoft.com", 443, "Outlook", true, 5, ""}};
       },
       {}},
      {"teams blocked, teams tcp failed",
       [](DiagData& d) {
         d.TeamsVoIP = TeamsVoIPResult{};
         d.TCP = {{"t", 443, "Teams", false, 0, "e"}};
       },
       {}},
      {"teams blocked, teams tcp ok",
       [](DiagData& d) {
         d.TeamsVoIP = TeamsVoIPResult{};
         d.TCP = {{"t", 443, "Microsoft TEAMS web", true, 5, ""}};
       },
       {"Firewall bloqueando UDP 3478 (Teams VoIP)"}},
      {"vpn, pings at 200",
       [](DiagData& d) {
         d.Net = NetInfo{};
         d.Net->VPNDetected = "WireGuard";
         d.Pings = {{"a", "A", 20, 20, 0, 200, 0, 0, 0, ""}};
       },
       {}},
      {"vpn list only, ping 201",
       [](DiagData& d) {
         d.Net = NetInfo{};
         d.Net->VPNs = {VPNInfo{}};
         d.Pings = {{"a", "A", 20, 20, 0, 10, 0, 0, 0, ""}, {"b", "B", 20, 20, 0, 201, 0, 0, 0, ""}};
       },
       {"VPN ativa () com latência alta"}},
      {"no vpn, high ping",
       [](DiagData& d) {
         d.Net = NetInfo{};
         d.Pings = {{"b", "B", 20, 20, 0, 900, 0, 0, 0, ""}};
       },
       {}},
      {"retrans 5", [](DiagData& d) { d.TCPHealth = TCPHealth{0, 0, 5, 0, 0, ""}; }, {}},
      {"retrans 5.1, no segments counted", [](DiagData& d) { d.TCPHealth = TCPHealth{0, 0, 5.1, 0, 0, ""}; },
       {"Alta taxa de retransmissão TCP"}},
      {"retrans 13.8, every one a SYN to a silent host",
       [](DiagData& d) {
         d.TCPHealth = TCPHealth{58, 8, 13.8, 0, 0, ""};
         d.TCPHealth->SynRetrans = 8;
       },
       {}},
      {"retrans 0, a download with gaps",
       [](DiagData& d) {
         d.TCPHealth = TCPHealth{1000, 0, 0, 0, 0, ""};
         d.TCPHealth->OutOfOrderPct = 20;
       },
       {"Alta taxa de retransmissão TCP"}},
      {"global incident, not probed",
       [](DiagData& d) {
         d.M365Health = M365HealthInfo{};
         d.M365Health->GlobalIncident = true;
       },
       {"Incidente Microsoft 365 global ativo"}},
  };
  for (const auto& c : cases) {
    DiagData d;
    c.setup(d);
    EXPECT_EQ(titles(FindCorrelations(d)), c.want) << c.name;
  }
}

TEST(Correlations, AllSixInOrderAppendedAfterExistingLines) {
  DiagData d;
  hijack(d, {"10.0.0.1"}, {"1.2.3.4"}, false);
  d.Connectivity->CaptivePortal = CaptivePortalResult{true, "u", 302, ""};
  d.TeamsVoIP = TeamsVoIPResult{};
  d.TCP = {{"t", 443, "Teams", true, 5, ""}};
  d.Net = NetInfo{};
  d.Net->VPNDetected = "FortiClient";
  d.Net->VPNInterface = "ppp0";
  d.Pings = {{"a", "A", 20, 20, 0, 350, 0, 0, 0, ""}};
  d.TCPHealth = TCPHealth{1000, 72, 7.25, 0, 0, ""};
  d.M365Health = M365HealthInfo{};
  d.M365Health->GlobalIncident = true;

  auto cs = FindCorrelations(d);
  ASSERT_EQ(cs.size(), 6u);
  EXPECT_EQ(cs[0].Categories, (std::vector<std::string>{"DNS"}));
  EXPECT_EQ(cs[2].Categories, (std::vector<std::string>{"Firewall", "Teams VoIP"}));

  SeverityScore s;
  s.Findings = {"earlier"};
  AppendCorrelationsToFindings(s, cs);
  EXPECT_EQ(s.Findings,
            (std::vector<std::string>{
                "earlier",
                "[INFO] DNS divergente — DNS local retorna IPs diferentes do DNS público — possível DNS interno "
                "corporativo ou hijack. Verificar config DNS.",
                "[AVISO] Login Wi-Fi pendente — Detectado captive portal — usuário precisa completar login na rede "
                "Wi-Fi pública (hotel, aeroporto, café). Internet bloqueada até autenticar no navegador.",
                "[CRITICO] Firewall bloqueando UDP 3478 (Teams VoIP) — Teams HTTPS funciona (TCP 443 OK) mas UDP "
                "3478 falhou. Chat e arquivos OK, mas chamadas voz/video não funcionarão. Liberar UDP 3478-3481 "
                "outbound.",
                "[INFO] VPN ativa (FortiClient) com latência alta — VPN FortiClient detectada na interface ppp0 + "
                "latências altas. Tráfego pode estar saindo via concentrador VPN distante. Considerar split-tunnel "
                "ou desativar VPN para diagnóstico.",
                "[AVISO] Alta taxa de retransmissão TCP — 7.2% dos segmentos TCP foram retransmitidos. Sinais de "
                "packet loss na rota WAN ou Wi-Fi com sinal fraco. Verificar Wi-Fi (cabo é melhor) e contatar ISP "
                "se persistir.",
                "[INFO] Incidente Microsoft 365 global ativo — Endpoints M365 reportam incidente global. Problema do "
                "usuário provavelmente é Microsoft, não infraestrutura local. Verificar status.office365.com e "
                "aguardar resolução.",
            }));
  // Nothing but the lines changes.
  EXPECT_EQ(s.Total, 0);
  EXPECT_EQ(s.Label, "");
}

TEST(Correlations, PrefixTable) {
  SeverityScore s;
  AppendCorrelationsToFindings(s, {{"T", "D", "warn", {}}, {"T", "D", "critical", {}}, {"T", "D", "info", {}},
                                   {"T", "D", "Warn", {}}, {"T", "D", "", {}}});
  EXPECT_EQ(s.Findings, (std::vector<std::string>{"[AVISO] T — D", "[CRITICO] T — D", "[INFO] T — D",
                                                  "[INFO] T — D", "[INFO] T — D"}));
}

TEST(Correlations, TLSInspectionTexts) {
  DiagData d;
  hijack(d, {"10.0.0.1"}, {"1.2.3.4"}, false);
  d.URLTest = URLTestResult{};
  d.URLTest->Reachable = true;
  auto cs = FindCorrelations(d);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].Detail,
            "DNS configurado retorna IPs diferentes de DNS público + SSL inválido = proxy corporativo (Bitdefender "
            "VPN, Zscaler, firewall com SSL inspection) interceptando tráfego.");
  EXPECT_EQ(cs[0].Severity, "warn");
  EXPECT_EQ(cs[0].Categories, (std::vector<std::string>{"DNS", "SSL"}));
}

}  // namespace
}  // namespace corvane
