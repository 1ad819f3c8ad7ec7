// The collectors against this very machine: only invariants can be checked,
// since the values are whatever the host has.
#include <gtest/gtest.h>

#include "collect/host/hostinv.h"
#include "collect/hostpath.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

TEST(HostInvLive, CollectorsOnThisMachine) {
  ASSERT_EQ(fixtureRoot(), "");
  std::string err;
  SysInfo s = GetSysInfo(&err);
  EXPECT_EQ(err, "");
  EXPECT_FALSE(s.OSName.empty());
  EXPECT_GT(s.TotalRAMGB, 0);
  EXPECT_GE(s.Uptime.count(), 0);
  EXPECT_FALSE(s.Timezone.empty());

  PerfInfo p = GetPerfInfo(&err);
  EXPECT_GE(p.CPULoadPct, 0);
  EXPECT_LE(p.CPULoadPct, 100);
  EXPECT_GT(p.MemTotalGB, 0);
  EXPECT_GE(p.MemUsedPct, 0);
  EXPECT_LE(p.MemUsedPct, 100);
  EXPECT_FALSE(p.TopCPUProcs.empty());  // this test process at least
  EXPECT_LE(p.TopCPUProcs.size(), 5u);
  EXPECT_LE(p.TopRAMProcs.size(), 5u);
  for (size_t i = 1; i < p.TopRAMProcs.size(); ++i) EXPECT_GE(p.TopRAMProcs[i - 1].MemoryMB, p.TopRAMProcs[i].MemoryMB);
  for (const auto& d : p.Disks) {
    EXPECT_GT(d.TotalGB, 0) << d.Drive;
    EXPECT_GE(d.UsedPct, 0) << d.Drive;
    EXPECT_LE(d.UsedPct, 100) << d.Drive;
  }
  EXPECT_FALSE(p.PowerPlan.empty());
  EXPECT_GE(p.CritEventCount, 0);

  SecurityInfo sec = GetSecurityInfo(&err);
  EXPECT_FALSE(sec.SerialNumber.empty());
  EXPECT_TRUE(sec.AntivirusState == "enabled" || sec.AntivirusState == "unknown");
  EXPECT_TRUE(sec.FirewallDomain == "ON" || sec.FirewallDomain == "OFF" || sec.FirewallDomain == "desconhecido");
  EXPECT_EQ(sec.FirewallDomain, sec.FirewallPublic);

  HWExtra hw = GetHWExtra();
  ASSERT_TRUE(hw.Battery);
  ASSERT_TRUE(hw.TPM);
  AgentsInfo ag = GetAgentsInfo();
  EXPECT_EQ(ag.Agents.size(), 6u);

  txtFormatter f;
  writeSysSection(f, s);
  writePerfSection(f, p);
  writeSecuritySection(f, sec);
  writeAgentsSection(f, ag);
  writeHWExtraSection(f, hw);
  EXPECT_NE(f.result().find("HARDWARE E SEGURANCA — DETALHES"), std::string::npos);
}

}  // namespace
}  // namespace corvane
