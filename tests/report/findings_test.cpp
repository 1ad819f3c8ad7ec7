#include <gtest/gtest.h>

#include <sstream>

#include "report/analysis.h"
#include "report/findings_rules.h"
#include "report/findings_test_util.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

Finding mk(std::string id, std::string sev, int score, int conf) {
  Finding f;
  f.ID = std::move(id);
  f.Severity = std::move(sev);
  f.Score = score;
  f.Confidence = conf;
  return f;
}

TEST(FindingsRank, WeightTimesScoreTimesConfidence) {
  struct Case {
    std::string sev;
    int score, conf;
    std::int64_t want;
  } cases[] = {
      {"CRITICO", 90, 95, 855000}, {"ALERTA", 60, 90, 270000}, {"AVISO", 40, 85, 68000},
      {"OK", 90, 95, 8550},        {"", 10, 10, 100},          {"critico", 90, 95, 8550},
      {"CRITICO", 0, 95, 0},       {"CRITICO", 95, 0, 0},
      // Far beyond 32 bits: the product must not wrap.
      {"CRITICO", 2000000, 2000000, 400000000000000LL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findingRank(mk("X", c.sev, c.score, c.conf)), c.want) << c.sev << " " << c.score << " " << c.conf;
}

TEST(FindingsRank, MisspeltSeverityFallsBelowAnyAviso) {
  // Within the catalogue's ranges (Score 30-95, Confidence 70-95).
  EXPECT_LT(findingRank(mk("A", "CRITICAL", 95, 95)), findingRank(mk("B", "AVISO", 30, 70)));
  EXPECT_LT(findingRank(mk("A", "CRITICAL", 30, 70)), findingRank(mk("B", "AVISO", 30, 70)));
}

TEST(FindingsRank, StableAmongEqualRanks) {
  // 14 findings (beyond the 12 the order must be kept for): equal ranks
  // still keep their catalogue order.
  std::vector<Finding> fs;
  for (int i = 0; i < 14; ++i) {
    if (i % 2 == 0) fs.push_back(mk("C" + std::to_string(i), "CRITICO", 90, 95));
    else fs.push_back(mk("D" + std::to_string(i), "CRITICO", 95, 90));
  }
  fs.push_back(mk("TOP", "CRITICO", 100, 100));
  fs.push_back(mk("LOW", "AVISO", 40, 85));
  rankFindings(fs);
  std::vector<std::string> want = {"TOP"};
  for (int i = 0; i < 14; ++i) want.push_back((i % 2 == 0 ? "C" : "D") + std::to_string(i));
  want.push_back("LOW");
  EXPECT_EQ(testutil::ids(fs), want);
}

Finding tensionFirst(std::string id) {
  Finding f = mk(std::move(id), "ALERTA", 60, 90);
  f.Tension = "T";
  f.Mechanism = "M";
  f.OwnerRole = "Analista N1";
  f.Artifact = "TomTicket";
  f.Timeline = "1h";
  return f;
}

TEST(FindingsGate, WarnsOnlyForHalfFilledBlocks) {
  struct Case {
    const char* name;
    void (*edit)(Finding&);
    std::string want;
  } cases[] = {
      {"complete", [](Finding&) {}, ""},
      {"legacy, nothing set", [](Finding& f) { f.Tension = f.Mechanism = f.OwnerRole = f.Artifact = f.Timeline = ""; },
       ""},
      {"legacy with artifact", [](Finding& f) { f.Tension = f.Mechanism = f.OwnerRole = ""; }, ""},
      {"timeline missing", [](Finding& f) { f.Timeline = ""; },
       "[corvane warning] Finding X incompleto (faltando: Timeline) — fallback legacy\n"},
      {"only tension and owner", [](Finding& f) { f.Mechanism = f.Artifact = f.Timeline = ""; },
       "[corvane warning] Finding X incompleto (faltando: Mechanism, Artifact, Timeline) — fallback legacy\n"},
      {"blank counts as filled", [](Finding& f) { f.Timeline = " "; }, ""},
  };
  for (const auto& c : cases) {
    Finding f = tensionFirst("X");
    c.edit(f);
    Finding before = f;
    std::ostringstream err;
    specificityRubricGate(f, err);
    EXPECT_EQ(err.str(), c.want) << c.name;
    testutil::expectFinding(f, before);
  }
}

TEST(FindingsGate, DefaultWritesToStandardError) {
  Finding f = tensionFirst("HALF");
  f.Artifact = "";
  testing::internal::CaptureStderr();
  specificityRubricGate(f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[corvane warning] Finding HALF incompleto (faltando: Artifact) — fallback legacy\n");
}

TEST(FindingsPrint, TensionFirstForm) {
  Finding f = tensionFirst("X");
  f.Severity = "CRITICO";
  f.Title = "Título";
  f.Category = "DNS";
  f.Confidence = 95;
  f.Detail = "never printed";
  f.NextAction = "faça algo";
  txtFormatter t;
  writeFindingTensionFirst(t, 2, 3, f);
  EXPECT_EQ(t.result(),
            "  [2/3] CRITICO — Título\n"
            "        Categoria: DNS · Confiança 95%\n"
            "\n"
            "        Tensão (o que o cliente sente):\n"
            "          T\n"
            "\n"
            "        Mecanismo (o que o Corvane mediu):\n"
            "          M\n"
            "\n"
            "        Próxima ação (Analista N1 → TomTicket → 1h):\n"
            "          faça algo\n");
}

TEST(FindingsPrint, LegacyForm) {
  struct Case {
    std::string detail, next, want;
  } cases[] = {
      {"det", "act",
       "  [1/1] AVISO — T1\n        Categoria: Rede · Confiança 70%\n        Detalhe:   det\n"
       "        → Próxima ação: act\n"},
      {"", "",
       "  [1/1] AVISO — T1\n        Categoria: Rede · Confiança 70%\n        → Próxima ação: \n"},
  };
  for (const auto& c : cases) {
    Finding f = mk("L", "AVISO", 40, 70);
    f.Title = "T1";
    f.Category = "Rede";
    f.Detail = c.detail;
    f.NextAction = c.next;
    f.Tension = "T";  // half-filled: printed in the short form
    f.Mechanism = "M";
    f.OwnerRole = "O";
    f.Artifact = "A";
    txtFormatter t;
    writeFindingTensionFirst(t, 1, 1, f);
    EXPECT_EQ(t.result(), c.want);
  }
}

// Findings of known rank from the catalogue itself.
DiagData fiveTCPFailures(int n) {
  DiagData d;
  for (int i = 0; i < n; ++i) d.TCP.push_back({"h" + std::to_string(i), 443, "L", false, 0, "x"});
  return d;
}

TEST(FindingsTop3, SectionAbsentWithoutFindings) {
  DiagData d;
  txtFormatter t;
  writeTop3Section(t, d);
  EXPECT_EQ(t.result(), "");
}

TEST(FindingsTop3, NumberingUsesPrintedCount) {
  for (int n : {1, 2, 3, 7}) {
    DiagData d = fiveTCPFailures(n);
    auto top = Top3(d);
    ASSERT_EQ(top.size(), static_cast<size_t>(std::min(n, 3)));
    txtFormatter t;
    writeTop3Section(t, d);
    const std::string out = t.result();
    const int shown = std::min(n, 3);
    for (int i = 1; i <= shown; ++i)
      EXPECT_NE(out.find("  [" + std::to_string(i) + "/" + std::to_string(shown) + "] ALERTA — Porta TCP M365 "
                         "bloqueada: h" + std::to_string(i - 1) + ":443\n"),
                std::string::npos)
          << n << "\n" << out;
    EXPECT_EQ(out.find("[4/"), std::string::npos);
  }
}

TEST(FindingsTop3, HighestRankFirstCatalogueOrderOnTies) {
  DiagData d;
  // Catalogue order: DNS_RESOLVER_FAIL (855000), TCP_M365_BLOCKED (315000),
  // DISK_SMART_FAILING (855000), IPV6 (68000), WAN_PORTS_EXPOSED (665000).
  d.DNS.push_back({"a.example", 0, 0, 0, 5, "", 5});
  d.TCP.push_back({"h", 443, "L", false, 0, "e"});
  d.Sec = SecurityInfo{};
  d.Sec->DiskHealth.push_back({"disk", "", "Pred Fail", 0});
  d.IPv6 = IPv6Result{};
  d.IPv6->HasIPv6Address = d.IPv6->AAAAResolves = true;
  d.WANExposure = WANExposure{};
  d.WANExposure->Ports = {22};
  EXPECT_EQ(testutil::ids(collectFindings(d)),
            (std::vector<std::string>{"DNS_RESOLVER_FAIL", "TCP_M365_BLOCKED", "DISK_SMART_FAILING",
                                      "IPV6_OUTBOUND_BLOCKED", "WAN_PORTS_EXPOSED"}));
  EXPECT_EQ(testutil::ids(Top3(d)),
            (std::vector<std::string>{"DNS_RESOLVER_FAIL", "DISK_SMART_FAILING", "WAN_PORTS_EXPOSED"}));
}

TEST(FindingsTop3, SectionFrame) {
  DiagData d = fiveTCPFailures(1);
  d.TCP[0].Error = "";
  txtFormatter t;
  writeTop3Section(t, d);
  EXPECT_EQ(t.result(),
            "\n" + std::string(70, '=') + "\n  COMEÇA POR AQUI — TOP 3 ACHADOS\n" + std::string(70, '=') +
                "\n"
                "\n"
                "  [1/1] ALERTA — Porta TCP M365 bloqueada: h0:443\n"
                "        Categoria: M365 · Confiança 90%\n"
                "\n"
                "        Tensão (o que o cliente sente):\n"
                "          Cliente não consegue usar Outlook/Teams — Microsoft 365 fica fora do ar para ele "
                "especificamente\n"
                "\n"
                "        Mecanismo (o que o Corvane mediu):\n"
                "          Saída TCP para h0:443 falha (erro: -) — firewall corp do cliente provavelmente bloqueia "
                "ou proxy intercepta sem regra de exceção M365\n"
                "\n"
                "        Próxima ação (Analista N2 → TomTicket → 1h):\n"
                "          No TomTicket, escalar para TI cliente: validar firewall corp permite saída para h0 na "
                "porta 443 (sem SSL inspection no path M365). Comparar com lista oficial Microsoft de endpoints "
                "M365.\n"
                "\n"
                "  (Achados ranqueados por severidade × impacto × certeza diagnóstica.\n"
                "   Para detalhes completos, ver seções específicas abaixo.)\n");
}

TEST(FindingsTop3, CatalogueNeverTripsTheGate) {
  // A record that fires many rules: every one must carry the full block.
  DiagData d;
  d.DNS.push_back({"a", 0, 0, 0, 5, "", 5});
  d.TCP.push_back({"h", 443, "L", false, 0, "e"});
  d.TeamsVoIP = TeamsVoIPResult{};
  d.NATSTUN = NATTypeResult{};
  d.Perf = PerfInfo{};
  d.Perf->CPULoadPct = 99;
  d.Perf->MemUsedPct = 99;
  testing::internal::CaptureStderr();
  auto top = Top3(d);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (const auto& f : collectFindings(d)) EXPECT_TRUE(f.HasTensionFirst()) << f.ID;
}

TEST(FindingsDashForm, TrimsUnicodeSpaceAndDashesBlank) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "-"}, {"   ", "-"}, {"\t\n", "-"}, {"\xC2\xA0", "-"}, {" a b ", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"}, {"ção", "ção"}, {"\xFF", "\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(findings::dashForm(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace corvane
