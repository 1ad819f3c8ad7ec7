#include <gtest/gtest.h>

#include <functional>

#include "report/analysis.h"
#include "report/findings_rules.h"
#include "report/findings_test_util.h"

namespace corvane {
namespace {

using testutil::ids;
using IDs = std::vector<std::string>;

SecurityInfo fw(std::string dom, std::string priv, std::string pub) {
  SecurityInfo s;
  s.AntivirusName = "nenhum detectado";
  s.AntivirusState = "unknown";
  s.FirewallDomain = std::move(dom);
  s.FirewallPrivate = std::move(priv);
  s.FirewallPublic = std::move(pub);
  return s;
}

PerfInfo perf(double cpu, double mem, std::vector<double> disks = {}) {
  PerfInfo p;
  p.CPULoadPct = cpu;
  p.MemUsedPct = mem;
  int i = 0;
  for (double u : disks) p.Disks.push_back({"/d" + std::to_string(i++), 100, 3.25, u});
  return p;
}

TEST(FindingsHost, RulesFireAtTheirThresholds) {
  struct Case {
    const char* name;
    std::function<void(DiagData&)> setup;
    IDs want;
  } cases[] = {
      {"one profile off", [](DiagData& d) { d.Sec = fw("OFF", "ON", "ON"); }, {}},
      {"two profiles off", [](DiagData& d) { d.Sec = fw("OFF", "OFF", "ON"); }, {"FIREWALL_OFF"}},
      {"lower-case off", [](DiagData& d) { d.Sec = fw("off", "off", "OFF"); }, {}},
      {"smart ok/empty/other",
       [](DiagData& d) {
         d.Sec = fw("ON", "ON", "ON");
         d.Sec->DiskHealth = {{"a", "", "OK", 1}, {"b", "", "", 1}, {"c", "", "Pred Fail", 1}, {"d", "", "ok", 1}};
       },
       {"DISK_SMART_FAILING", "DISK_SMART_FAILING"}},
      {"cpu 90 exactly", [](DiagData& d) { d.Perf = perf(90, 0); }, {}},
      {"cpu 90.4", [](DiagData& d) { d.Perf = perf(90.4, 0); }, {"CPU_HIGH"}},
      {"mem 95 exactly", [](DiagData& d) { d.Perf = perf(0, 95); }, {}},
      {"mem 95.1", [](DiagData& d) { d.Perf = perf(0, 95.1); }, {"MEM_HIGH"}},
      {"disks 95, 96, 97", [](DiagData& d) { d.Perf = perf(0, 0, {95, 96, 97}); }, {"DISK_FULL", "DISK_FULL"}},
      {"perf absent", [](DiagData&) {}, {}},
      {"order within group",
       [](DiagData& d) {
         d.Perf = perf(99, 99, {99});
         d.Sec = fw("OFF", "OFF", "OFF");
         d.Sec->DiskHealth = {{"a", "", "Failing", 1}};
       },
       {"FIREWALL_OFF", "DISK_SMART_FAILING", "CPU_HIGH", "MEM_HIGH", "DISK_FULL"}},
      // The antivirus pair never fires, whatever the collector says.
      {"antivirus marker", [](DiagData& d) { d.Sec = fw("ON", "ON", "ON"); }, {}},
      {"antivirus empty and disabled",
       [](DiagData& d) {
         d.Sec = fw("ON", "ON", "ON");
         d.Sec->AntivirusName = "";
         d.Sec->AntivirusState = "disabled";
       },
       {}},
  };
  for (const auto& c : cases) {
    DiagData d;
    c.setup(d);
    EXPECT_EQ(ids(collectFindings(d)), c.want) << c.name;
  }
}

TEST(FindingsHost, FirewallAndSmartTexts) {
  DiagData d;
  d.Sec = fw("OFF", "OFF", "");
  d.Sec->DiskHealth = {{"", "", "Pred Fail", 1}};
  auto fs = collectFindings(d);
  ASSERT_EQ(ids(fs), (IDs{"FIREWALL_OFF", "DISK_SMART_FAILING"}));
  Finding want;
  want.ID = "FIREWALL_OFF";
  want.Category = "Segurança";
  want.Severity = "ALERTA";
  want.Score = 60;
  want.Confidence = 95;
  want.OwnerRole = "Analista N2";
  want.Artifact = "TomTicket";
  want.Timeline = "1h";
  want.Tension = "Cliente está com a porta da frente da máquina aberta — proteção de borda do sistema desligada";
  // Raw values: an empty profile leaves an empty slot.
  want.Mechanism =
      "Firewall do sistema (ufw/firewalld/nftables) desligado em 2 perfis (Domain=OFF, Private=OFF, Public=)";
  want.Title = "Firewall do sistema desligado em 2 perfil(is)";
  want.Detail = "Domain=OFF, Private=OFF, Public=";
  want.NextAction =
      "No TomTicket, orientar ativação do firewall ('sudo ufw enable', ou 'sudo systemctl enable --now firewalld', "
      "ou as regras nftables da distribuição). Se a máquina é gerenciada (Ansible, Puppet, política central), "
      "validar se a política está sobrescrevendo — pode exigir mudança na política.";
  testutil::expectFinding(fs[0], want);
  EXPECT_EQ(fs[1].Mechanism, "Disco - (serial -) reporta SMART status Pred Fail — indicador físico de falha em curso");
  EXPECT_EQ(fs[1].Title, "Disco com SMART status Pred Fail: -");
  EXPECT_EQ(fs[1].Detail, "Serial -.");
}

TEST(FindingsHost, PerformanceTexts) {
  DiagData d;
  d.Perf = perf(90.4, 97.6, {96.44});
  d.Perf->Disks[0].Drive = "/home";
  auto fs = collectFindings(d);
  ASSERT_EQ(ids(fs), (IDs{"CPU_HIGH", "MEM_HIGH", "DISK_FULL"}));
  EXPECT_EQ(fs[0].Mechanism,
            "CPU em 90% no momento da coleta — sobrecarga sustentada causa travamentos e lentidão geral");
  EXPECT_EQ(fs[0].Title, "CPU em 90% (sobrecarga)");
  EXPECT_EQ(fs[1].Title, "RAM em 98% (esgotada)");
  EXPECT_EQ(fs[2].Mechanism,
            "Disco /home em 96% de uso (livre: 3.2 GB) — abaixo de 5% livre o sistema perde performance e pode até "
            "bloquear updates");
  EXPECT_EQ(fs[2].Title, "Disco /home em 96% (cheio)");
  EXPECT_EQ(fs[2].Detail, "Livre: 3.2 GB");
  EXPECT_EQ(fs[2].Score, 55);
  EXPECT_EQ(fs[2].Timeline, "1h");
}

TEST(FindingsHost, AntivirusTemplatesKeepTheirFixedFields) {
  const Finding& dis = findings::avDisabledTemplate();
  EXPECT_EQ(dis.ID, "AV_DISABLED");
  EXPECT_EQ(findingRank(dis), 100 * 90 * 95);
  EXPECT_EQ(dis.Timeline, "15min");
  const Finding& miss = findings::avMissingTemplate();
  EXPECT_EQ(miss.ID, "AV_MISSING");
  EXPECT_EQ(miss.Title, "Nenhum antivírus detectado");
  EXPECT_EQ(findingRank(miss), 100 * 85 * 80);
  EXPECT_EQ(miss.Timeline, "1h");
}

}  // namespace
}  // namespace corvane
