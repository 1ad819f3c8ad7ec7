#include <gtest/gtest.h>

#include <functional>

#include "report/analysis.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

PingResult ping(double loss, double avg, double jitter) {
  PingResult p;
  p.Target = "t";
  p.LossPct = loss;
  p.AvgMs = avg;
  p.JitterMs = jitter;
  return p;
}

struct AreaCase {
  const char* name;
  std::function<void(DiagData&)> setup;
  int want;
};

void runArea(const std::vector<AreaCase>& cases, int (*area)(const DiagData&)) {
  for (const auto& c : cases) {
    DiagData d;
    c.setup(d);
    EXPECT_EQ(area(d), c.want) << c.name;
  }
}

TEST(SeverityNetwork, Deductions) {
  runArea(
      {
          {"nothing", [](DiagData&) {}, 30},
          {"loss 5 exactly", [](DiagData& d) { d.Pings = {ping(5, 0, 0)}; }, 27},
          {"loss 5.1", [](DiagData& d) { d.Pings = {ping(5.1, 0, 0)}; }, 22},
          {"avg 300 exactly", [](DiagData& d) { d.Pings = {ping(0, 300, 0)}; }, 28},
          {"avg 301", [](DiagData& d) { d.Pings = {ping(0, 301, 0)}; }, 25},
          {"avg 150 exactly", [](DiagData& d) { d.Pings = {ping(0, 150, 0)}; }, 30},
          {"jitter 100 exactly", [](DiagData& d) { d.Pings = {ping(0, 0, 100)}; }, 30},
          {"jitter 101", [](DiagData& d) { d.Pings = {ping(0, 0, 101)}; }, 27},
          {"dns all failed", [](DiagData& d) { d.DNS = {{"a", 0, 0, 0, 5, "", 5}}; }, 22},
          {"dns partial and slow", [](DiagData& d) { d.DNS = {{"a", 201, 0, 0, 1, "", 5}}; }, 25},
          // A never-attempted result has Fails == Attempts == 0.
          {"dns zero attempts", [](DiagData& d) { d.DNS = {{"a", 0, 0, 0, 0, "", 0}}; }, 22},
          {"captive + divergent",
           [](DiagData& d) {
             d.Connectivity = ConnectivityInfo{};
             d.Connectivity->CaptivePortal = CaptivePortalResult{true, "", 0, ""};
             d.Connectivity->DNSHijack = DNSHijackResult{"x", {"10.0.0.1"}, {"1.2.3.4"}, false, "", ""};
           },
           20},
          {"captive + udp answers rewritten",
           [](DiagData& d) {
             d.Connectivity = ConnectivityInfo{};
             d.Connectivity->CaptivePortal = CaptivePortalResult{true, "", 0, ""};
             d.Connectivity->DNSHijack = DNSHijackResult{"x", {"10.9.9.9"}, {"10.9.9.9"}, true, "", ""};
             d.Connectivity->DNSHijack->IPsFromPublicTCP = {"1.2.3.4"};
             d.Connectivity->DNSHijack->Intercepted = true;
           },
           20},
          // A public resolver that could not be asked compared nothing.
          {"captive + public lookup failed",
           [](DiagData& d) {
             d.Connectivity = ConnectivityInfo{};
             d.Connectivity->CaptivePortal = CaptivePortalResult{true, "", 0, ""};
             d.Connectivity->DNSHijack = DNSHijackResult{"x", {"10.0.0.1"}, {}, false, "", ""};
           },
           25},
          {"wifi sticky+band+weak",
           [](DiagData& d) {
             d.WiFiScan = WiFiScan{};
             d.WiFiScan->Available = d.WiFiScan->Connected = true;
             d.WiFiScan->StickyClient = d.WiFiScan->BandImbalance = true;
             d.WiFiScan->CurrentSignal = 29;
           },
           17},
          {"wifi disconnected",
           [](DiagData& d) {
             d.WiFiScan = WiFiScan{};
             d.WiFiScan->Available = true;
             d.WiFiScan->StickyClient = true;
             d.WiFiScan->CurrentSignal = 10;
           },
           30},
          {"clamped at zero",
           [](DiagData& d) {
             for (int i = 0; i < 5; ++i) d.Pings.push_back(ping(50, 500, 200));
           },
           0},
      },
      scoreNetwork);
}

TEST(SeveritySecurity, Deductions) {
  runArea(
      {
          {"nothing", [](DiagData&) {}, 20},
          {"all profiles off",
           [](DiagData& d) {
             d.Sec = SecurityInfo{};
             d.Sec->FirewallDomain = d.Sec->FirewallPrivate = d.Sec->FirewallPublic = "OFF";
           },
           14},
          // Not read (no right to the rules): neither the points of "ON"
          // nor the cost of "OFF".
          {"all profiles unknown",
           [](DiagData& d) {
             d.Sec = SecurityInfo{};
             d.Sec->FirewallDomain = d.Sec->FirewallPrivate = d.Sec->FirewallPublic = "desconhecido";
           },
           17},
          {"antivirus marker costs nothing",
           [](DiagData& d) {
             d.Sec = SecurityInfo{};
             d.Sec->AntivirusName = "nenhum detectado";
             d.Sec->AntivirusState = "unknown";
           },
           20},
          {"smart statuses",
           [](DiagData& d) {
             d.Sec = SecurityInfo{};
             d.Sec->DiskHealth = {{"a", "", "OK", 0}, {"b", "", "", 0}, {"c", "", "Unknown", 0}};
           },
           16},
          {"hosts 5", [](DiagData& d) { d.Connectivity = ConnectivityInfo{{}, std::vector<HostsModification>(5), {}}; },
           20},
          {"hosts 6", [](DiagData& d) { d.Connectivity = ConnectivityInfo{{}, std::vector<HostsModification>(6), {}}; },
           18},
          {"clamped",
           [](DiagData& d) {
             d.Sec = SecurityInfo{};
             d.Sec->DiskHealth.assign(6, {"x", "", "FAIL", 0});
           },
           0},
      },
      scoreSecurity);
}

TEST(SeverityPerformance, Deductions) {
  auto perf = [](double cpu, double mem, std::vector<double> disks, int events) {
    PerfInfo p;
    p.CPULoadPct = cpu;
    p.MemUsedPct = mem;
    for (double u : disks) p.Disks.push_back({"/", 0, 0, u});
    p.CritEventCount = events;
    return p;
  };
  runArea(
      {
          {"absent", [](DiagData&) {}, 15},
          {"cpu 70", [=](DiagData& d) { d.Perf = perf(70, 0, {}, 0); }, 15},
          {"cpu 70.5", [=](DiagData& d) { d.Perf = perf(70.5, 0, {}, 0); }, 13},
          {"cpu 90", [=](DiagData& d) { d.Perf = perf(90, 0, {}, 0); }, 13},
          {"cpu 91", [=](DiagData& d) { d.Perf = perf(91, 0, {}, 0); }, 11},
          {"mem 80/81/96", [=](DiagData& d) { d.Perf = perf(0, 81, {}, 0); }, 13},
          {"mem 96", [=](DiagData& d) { d.Perf = perf(0, 96, {}, 0); }, 11},
          {"disks 85, 86, 96", [=](DiagData& d) { d.Perf = perf(0, 0, {85, 86, 96}, 0); }, 11},
          {"events 100/101", [=](DiagData& d) { d.Perf = perf(0, 0, {}, 101); }, 13},
          {"events 100", [=](DiagData& d) { d.Perf = perf(0, 0, {}, 100); }, 15},
          {"retrans 2 exactly", [](DiagData& d) { d.TCPHealth = TCPHealth{10, 0, 2, 0, 0, ""}; }, 15},
          {"retrans 2.5", [](DiagData& d) { d.TCPHealth = TCPHealth{10, 0, 2.5, 0, 0, ""}; }, 14},
          {"retrans 6", [](DiagData& d) { d.TCPHealth = TCPHealth{10, 0, 6, 0, 0, ""}; }, 12},
          {"retrans without segments", [](DiagData& d) { d.TCPHealth = TCPHealth{0, 0, 60, 0, 0, ""}; }, 15},
          {"clamped", [=](DiagData& d) { d.Perf = perf(99, 99, std::vector<double>(5, 99), 500); }, 0},
      },
      scorePerformance);
}

TEST(SeverityTotal, M365AndAgentsAndClamping) {
  struct Case {
    const char* name;
    std::function<void(DiagData&)> setup;
    int m365, agents;
  } cases[] = {
      {"nothing", [](DiagData&) {}, 25, 10},
      {"nine issues clamp to 0",
       [](DiagData& d) {
         d.M365Health = M365HealthInfo{};
         d.M365Health->Probed = true;
         d.M365Health->IssuesActive = 9;
       },
       0, 10},
      {"global ignores issue count",
       [](DiagData& d) {
         d.M365Health = M365HealthInfo{};
         d.M365Health->Probed = true;
         d.M365Health->GlobalIncident = true;
         d.M365Health->IssuesActive = 9;
       },
       17, 10},
      {"not probed",
       [](DiagData& d) {
         d.M365Health = M365HealthInfo{};
         d.M365Health->GlobalIncident = true;
       },
       25, 10},
      {"six tcp failures + stun",
       [](DiagData& d) {
         d.TCP.assign(6, TcpResult{"h", 443, "L", false, 0, "e"});
         d.TeamsVoIP = TeamsVoIPResult{};
       },
       0, 10},
      {"one tcp failure + stun",
       [](DiagData& d) {
         d.TCP = {TcpResult{"h", 443, "L", false, 0, "e"}, TcpResult{"h", 443, "L", true, 1, ""}};
         d.TeamsVoIP = TeamsVoIPResult{};
       },
       13, 10},
      {"three stopped agents",
       [](DiagData& d) {
         d.Agents = AgentsInfo{};
         d.Agents->Agents.assign(3, AgentStatus{"A", true, false, "a.service", "Stopped"});
         d.Agents->Agents.push_back({"B", false, false, "", "Not Found"});
         d.Agents->Agents.push_back({"C", true, true, "c.service", "Running"});
       },
       25, 4},
      {"six stopped agents",
       [](DiagData& d) {
         d.Agents = AgentsInfo{};
         d.Agents->Agents.assign(6, AgentStatus{"A", true, false, "a.service", "Stopped"});
       },
       25, 0},
      {"agents record with empty list", [](DiagData& d) { d.Agents = AgentsInfo{}; }, 25, 10},
      // Only the proxy leads out: direct ports and relays fail by policy.
      {"six tcp failures + stun behind a proxy-only network",
       [](DiagData& d) {
         d.TCP.assign(6, TcpResult{"h", 443, "L", false, 0, "e"});
         d.TeamsVoIP = TeamsVoIPResult{};
         d.QuickLook = QuickLookResult{};
         d.QuickLook->Cause = "so_proxy";
       },
       25, 10},
      // Only web ports lead out: the closed ports and the relay cost
      // nothing, a web port that failed still does.
      {"closed mail ports, stun and one failed 443 behind a web-only firewall",
       [](DiagData& d) {
         d.TCP = {TcpResult{"h", 993, "L", false, 0, "e"}, TcpResult{"h", 587, "L", false, 0, "e"},
                  TcpResult{"h", 443, "L", false, 0, "e"}};
         d.TeamsVoIP = TeamsVoIPResult{};
         d.QuickLook = QuickLookResult{};
         d.QuickLook->Cause = "so_web";
       },
       21, 10},
  };
  for (const auto& c : cases) {
    DiagData d;
    c.setup(d);
    SeverityScore s = ComputeSeverity(d);
    EXPECT_EQ(s.M365, c.m365) << c.name;
    EXPECT_EQ(s.Agents, c.agents) << c.name;
    EXPECT_EQ(s.Total, s.Network + s.M365 + s.Security + s.Performance + s.Agents) << c.name;
    EXPECT_TRUE(s.Findings.empty());
  }
}

TEST(SeverityTotal, AllAbsentIsHundredOK) {
  SeverityScore s = ComputeSeverity(DiagData{});
  EXPECT_EQ(s.Total, 100);
  EXPECT_EQ(s.Label, "OK");
  EXPECT_EQ(s.Network, 30);
  EXPECT_EQ(s.M365, 25);
  EXPECT_EQ(s.Security, 20);
  EXPECT_EQ(s.Performance, 15);
  EXPECT_EQ(s.Agents, 10);
}

TEST(SeverityTotal, LabelBoundaries) {
  struct Case {
    int total;
    const char* label;
  } cases[] = {{100, "OK"},    {90, "OK"},     {89, "AVISO"},   {70, "AVISO"}, {69, "ALERTA"},
               {40, "ALERTA"}, {39, "CRITICO"}, {0, "CRITICO"}};
  for (const auto& c : cases) EXPECT_EQ(severityLabel(c.total), c.label) << c.total;
}

TEST(SeveritySection, AbsentWritesNothing) {
  txtFormatter t;
  writeSeveritySection(t, std::nullopt);
  EXPECT_EQ(t.result(), "");
}

TEST(SeveritySection, TableAndFindings) {
  SeverityScore s{67, "ALERTA", 22, 9, 20, 6, 10, {}};
  const std::string head = "\n" + std::string(70, '=') + "\n  SEVERITY SCORE\n" + std::string(70, '=') +
                           "\n"
                           "  Score consolidado:           67/100  [ALERTA]\n"
                           "\n"
                           "  Categoria              Pontuação    Máximo\n"
                           "  --------------------------------------------------\n"
                           "  Rede                   22           /30\n"
                           "  Microsoft 365 + Teams  9            /25\n"
                           "  Segurança              20           /20\n"
                           "  Performance Local      6            /15\n"
                           "  Agentes RMM            10           /10\n";
  {
    txtFormatter t;
    writeSeveritySection(t, s);
    EXPECT_EQ(t.result(), head);
  }
  s.Findings = {"[AVISO] a — b", "[INFO] c — d"};
  txtFormatter t;
  writeSeveritySection(t, s);
  EXPECT_EQ(t.result(), head +
                            "\n"
                            "\n  [ Findings consolidados ]\n  " +
                            std::string(68, '-') +
                            "\n"
                            "  - [AVISO] a — b\n"
                            "  - [INFO] c — d\n");
}

}  // namespace
}  // namespace corvane
