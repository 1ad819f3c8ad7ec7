#include <gtest/gtest.h>

#include "collect/host/hostinv.h"
#include "collect/host/hostinv_fixture.h"
#include "collect/host/hostinv_internal.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

using testing::FakeTools;
using testing::FixtureRoot;

TEST(HostInvSec, ReadDMI) {
  FixtureRoot fx;
  fx.write("/sys/class/dmi/id/bios_version", "  1.2.3 \n");
  fx.write("/sys/class/dmi/id/product_name", " \n");
  EXPECT_EQ(readDMI("bios_version"), "1.2.3");
  EXPECT_EQ(readDMI("product_name"), "N/A");
  EXPECT_EQ(readDMI("product_serial"), "N/A");
  if (FixtureRoot::canRestrict()) {
    fx.writeUnreadable("/sys/class/dmi/id/product_serial");
    EXPECT_EQ(readDMI("product_serial"), "N/A");
  }
}

// A fake systemctl answering is-active from a table and logging each unit.
std::string systemctlScript(FakeTools& t, const std::string& cases) {
  return "echo \"$1 $2\" >> '" + t.logPath() + "'\ncase \"$2\" in\n" + cases +
         "\n*) echo inactive; exit 3;;\nesac";
}

TEST(HostInvSec, AntivirusFirstActiveInTableOrder) {
  {
    FakeTools t;
    t.add("systemctl", systemctlScript(t, "clamd) echo 'Unit clamd.service could not be found.' >&2; exit 4;;\n"
                                          "clamav-daemon) echo '  active  ';;\n"
                                          "bdsec) echo active;;"));
    auto [name, state] = linuxAntivirusInfo();
    EXPECT_EQ(name, "ClamAV");
    EXPECT_EQ(state, "enabled");
    EXPECT_EQ(t.log(), "is-active clamd\nis-active clamav-daemon\n");
  }
  {
    FakeTools t;
    // "active" with a failing exit status, and "activating", do not count.
    t.add("systemctl", systemctlScript(t, "eset) echo active; exit 3;;\nkesl) echo activating;;\ndrweb) echo active;;"));
    auto [name, state] = linuxAntivirusInfo();
    EXPECT_EQ(name, "Dr.Web");
    EXPECT_EQ(state, "enabled");
    std::string log = t.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 13);
  }
  {
    FakeTools t;  // no systemctl at all
    auto [name, state] = linuxAntivirusInfo();
    EXPECT_EQ(name, "nenhum detectado");
    EXPECT_EQ(state, "unknown");
  }
}

TEST(HostInvSec, RealmParsing) {
  EXPECT_EQ(parseRealmList(""), "Workgroup");
  EXPECT_EQ(parseRealmList(" \n "), "Workgroup");
  EXPECT_EQ(parseRealmList("corp.example.com\n  type: kerberos\n  realm-name: CORP.EXAMPLE.COM\n"
                           "  domain-name: corp.example.com\n  configured: kerberos-member\n"
                           "lab.example\n  domain-name: lab.example\n"),
            "Domain Joined (corp.example.com)");
  EXPECT_EQ(parseRealmList("x\n  domain-name:   \n  domain-name: second.example\n"), "Domain Joined (second.example)");
  EXPECT_EQ(parseRealmList("x\n  type: kerberos\n"), "Domain Joined");
}

TEST(HostInvSec, DomainJoinThroughRealm) {
  struct {
    const char* label;
    const char* script;
    const char* want;
  } cases[] = {
      {"missing", nullptr, "desconhecido (realm ausente)"},
      {"fails", "echo 'realm: Couldn'\\''t connect to realm service'; exit 1", "desconhecido"},
      {"empty", "exit 0", "Workgroup"},
      {"joined", "[ \"$1\" = list ] || exit 5\nprintf 'corp.local\\n  domain-name: corp.local\\n'", "Domain Joined (corp.local)"},
  };
  for (const auto& c : cases) {
    FakeTools t;
    if (c.script) t.add("realm", c.script);
    EXPECT_EQ(linuxDomainJoin(), c.want) << c.label;
  }
}

TEST(HostInvSec, DiskHealthOfAServerWithThreeDisks) {
  FixtureRoot fx;
  fx.write("/sys/block/sda/device/model", "Samsung SSD 870 \n");
  fx.write("/sys/block/sda/device/state", "running\n");
  fx.write("/sys/block/sda/size", "1953525168\n");
  fx.write("/sys/block/sdb/device/state", "offline\n");  // no model file
  fx.write("/sys/block/sdb/size", "2097152abc\n");
  fx.write("/sys/block/sdc/device/model", "");
  fx.write("/sys/block/sdc/size", "lots\n");  // no state file
  fx.write("/sys/block/nvme0n1/size", "100\n");
  fx.write("/sys/block/loop0/size", "100\n");
  auto disks = linuxDiskHealth();
  ASSERT_EQ(disks.size(), 3u);
  EXPECT_EQ(disks[0].Model, "Samsung SSD 870");
  EXPECT_EQ(disks[0].Status, "OK");
  EXPECT_NEAR(disks[0].SizeGB, 931.51, 0.01);
  EXPECT_EQ(disks[0].Serial, "");
  EXPECT_EQ(disks[1].Model, "sdb");
  EXPECT_EQ(disks[1].Status, "offline");
  EXPECT_DOUBLE_EQ(disks[1].SizeGB, 1);
  EXPECT_EQ(disks[2].Model, "");
  EXPECT_EQ(disks[2].Status, "Unknown");
  EXPECT_EQ(disks[2].SizeGB, 0);
}

TEST(HostInvSec, FirewallChain) {
  struct {
    const char* label;
    const char* ufw;
    const char* firewalld;
    const char* iptables;
    const char* want;
  } cases[] = {
      {"ufw active", "echo 'Status: active'", "echo running", nullptr, "ON"},
      {"ufw inactive stops the chain", "echo 'Status: inactive'", "echo running", "exit 0", "OFF"},
      {"ufw upper case", "echo 'STATUS: ACTIVE'", nullptr, nullptr, "ON"},
      {"ufw needs root", "echo 'ERROR: You need to be root to run this script'; exit 1", "echo running", nullptr, "ON"},
      {"ufw says something else", "echo 'Firewall not loaded'", "echo ' running '", nullptr, "ON"},
      // Three empty accepting chains filter nothing.
      {"only iptables, empty ACCEPT chains", nullptr, "echo 'not running'; exit 252",
       "printf 'Chain INPUT (policy ACCEPT)\\ntarget     prot opt source               destination\\n\\n"
       "Chain FORWARD (policy ACCEPT)\\ntarget     prot opt source               destination\\n\\n"
       "Chain OUTPUT (policy ACCEPT)\\ntarget     prot opt source               destination\\n"
       "# Warning: iptables-legacy tables present, use iptables-legacy to see them\\n'",
       "OFF"},
      {"iptables with a rule", nullptr, nullptr,
       "printf 'Chain INPUT (policy ACCEPT)\\ntarget     prot opt source               destination\\n"
       "ACCEPT     tcp  --  anywhere             anywhere             tcp dpt:ssh\\n\\n"
       "Chain FORWARD (policy ACCEPT)\\ntarget     prot opt source               destination\\n'",
       "ON"},
      {"iptables dropping by policy", nullptr, nullptr,
       "printf 'Chain INPUT (policy DROP)\\ntarget     prot opt source               destination\\n\\n"
       "Chain DOCKER (0 references)\\ntarget     prot opt source               destination\\n'",
       "ON"},
      {"iptables short listing", nullptr, nullptr, "printf '\\nChain INPUT (policy ACCEPT)\\n\\n'", "OFF"},
      {"iptables denied", nullptr, nullptr, "echo 'iptables: Permission denied (you must be root).'; exit 4",
       "desconhecido"},
      {"nothing installed", nullptr, nullptr, nullptr, "desconhecido"},
  };
  for (const auto& c : cases) {
    FakeTools t;
    if (c.ufw) t.add("ufw", std::string("[ \"$1\" = status ] || exit 9\n") + c.ufw);
    if (c.firewalld) t.add("firewall-cmd", std::string("[ \"$1\" = --state ] || exit 9\n") + c.firewalld);
    if (c.iptables) t.add("iptables", std::string("[ \"$1\" = -L ] || exit 9\n") + c.iptables);
    EXPECT_EQ(linuxFirewallStatus(), c.want) << c.label;
  }
}

// nftables tables of their own do not show in iptables' listing: with nft
// installed its ruleset decides when iptables shows nothing filtering.
TEST(HostInvSec, FirewallFromNftRuleset) {
  const char* emptyIptables =
      "printf 'Chain INPUT (policy ACCEPT)\\ntarget     prot opt source               destination\\n'";
  const char* filtering =
      "table inet filter {\\n\\tset blocked {\\n\\t\\ttype ipv4_addr\\n\\t}\\n"
      "\\tchain input {\\n\\t\\ttype filter hook input priority filter; policy accept;\\n"
      "\\t\\tct state established,related accept\\n\\t\\ttcp dport { 22, 80 } accept\\n\\t}\\n}\\n";
  const char* dropping =
      "table inet filter {\\n\\tchain input {\\n\\t\\ttype filter hook input priority filter; policy drop;\\n"
      "\\t}\\n}\\n";
  const char* idle =
      "table ip filter {\\n\\tchain INPUT {\\n\\t\\ttype filter hook input priority filter; policy accept;\\n"
      "\\t}\\n\\tchain OUTPUT {\\n\\t\\ttype filter hook output priority filter; policy accept;\\n\\t}\\n}\\n";
  struct {
    const char* label;
    const char* iptables;
    std::string nft;
    const char* want;
  } cases[] = {
      {"rules in an nft table", emptyIptables, std::string("printf '") + filtering + "'", "ON"},
      {"nft chain dropping by policy", emptyIptables, std::string("printf '") + dropping + "'", "ON"},
      {"nft chains idle", emptyIptables, std::string("printf '") + idle + "'", "OFF"},
      {"empty ruleset", emptyIptables, "exit 0", "OFF"},
      {"iptables denied, nft answers", "exit 4", std::string("printf '") + filtering + "'", "ON"},
      {"both denied", "exit 4", "echo 'Operation not permitted' >&2; exit 1", "desconhecido"},
      {"nft denied, iptables idle", emptyIptables, "exit 1", "OFF"},
  };
  for (const auto& c : cases) {
    FakeTools t;
    t.add("iptables", std::string("[ \"$1\" = -L ] || exit 9\n") + c.iptables);
    t.add("nft", "[ \"$1 $2\" = 'list ruleset' ] || exit 9\n" + c.nft);
    EXPECT_EQ(linuxFirewallStatus(), c.want) << c.label;
  }
  EXPECT_FALSE(nftRulesetFilters(""));
  EXPECT_FALSE(iptablesListingFilters(""));
}

TEST(HostInvSec, VirtualMachineWithoutDMIAccess) {
  FixtureRoot fx;
  FakeTools t;
  fx.mkdir("/sys/block");
  SecurityInfo s = GetSecurityInfo(nullptr);
  EXPECT_EQ(s.SerialNumber, "N/A");
  EXPECT_EQ(s.BIOSVersion, "N/A");
  EXPECT_EQ(s.AntivirusName, "nenhum detectado");
  EXPECT_EQ(s.AntivirusState, "unknown");
  EXPECT_EQ(s.DomainJoin, "desconhecido (realm ausente)");
  EXPECT_TRUE(s.DiskHealth.empty());
  EXPECT_EQ(s.FirewallDomain, "desconhecido");
  EXPECT_EQ(s.FirewallPrivate, "desconhecido");
  EXPECT_EQ(s.FirewallPublic, "desconhecido");
  std::string js = toJSON(s, 0);
  EXPECT_NE(js.find("\"DiskHealth\":null"), std::string::npos) << js;
}

TEST(HostInvSec, WholeCollectorFillsAllFirewallProfiles) {
  FixtureRoot fx;
  FakeTools t;
  t.add("ufw", "echo 'Status: active'");
  t.add("systemctl", "[ \"$2\" = kesl ] && { echo active; exit 0; }; exit 3");
  fx.write("/sys/class/dmi/id/product_serial", "PF3ABC12\n");
  fx.write("/sys/block/sda/device/model", "VBOX HARDDISK\n");
  SecurityInfo s = GetSecurityInfo(nullptr);
  EXPECT_EQ(s.SerialNumber, "PF3ABC12");
  EXPECT_EQ(s.AntivirusName, "Kaspersky Endpoint");
  EXPECT_EQ(s.FirewallDomain, "ON");
  EXPECT_EQ(s.FirewallPrivate, "ON");
  EXPECT_EQ(s.FirewallPublic, "ON");
  ASSERT_EQ(s.DiskHealth.size(), 1u);
}

const char* kRule = "======================================================================\n";
const char* kSub = "  --------------------------------------------------------------------\n";

TEST(HostInvSecSection, Layout) {
  {
    txtFormatter f;
    writeSecuritySection(f, std::nullopt);
    EXPECT_EQ(f.result(), std::string("\n") + kRule + "  SEGURANCA E IDENTIFICACAO\n" + kRule +
                              "  [erro ao coletar informações de segurança]\n");
  }
  SecurityInfo s;
  s.SerialNumber = "N/A";
  s.BIOSVersion = "";
  s.AntivirusName = "nenhum detectado";
  s.AntivirusState = "unknown";
  s.DomainJoin = "Workgroup";
  s.FirewallDomain = s.FirewallPrivate = s.FirewallPublic = "OFF";
  s.DiskHealth = {
      {"Samsung SSD 870 EVO 1TB", "", "OK", 931.5},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", "S1234567890123456789X", "", 0.4},
      {"Disco Ção", "", "offline", 1.5},
  };
  txtFormatter f;
  writeSecuritySection(f, s);
  std::string want = std::string("\n") + kRule + "  SEGURANCA E IDENTIFICACAO\n" + kRule +
                     "  Serial Number (BIOS):        N/A\n"
                     "  Versão BIOS:                 -\n"
                     "  Antivírus:                   nenhum detectado\n"
                     "  Estado AV:                   unknown\n"
                     "  Junção ao Domínio:           Workgroup\n"
                     "\n  [ Firewall Windows ]\n" +
                     kSub +
                     "  Perfil Domínio:              OFF\n"
                     "  Perfil Privado:              OFF\n"
                     "  Perfil Público:              OFF\n"
                     "\n  [ Saúde dos Discos (SMART) ]\n" +
                     kSub +
                     "  Modelo                         Serial                  Tamanho Status\n"
                     "  ----------------------------------------------------------------------\n"
                     "  Samsung SSD 870 EVO 1TB                                   932 GB OK\n"
                     "  ABCDEFGHIJKLMNOPQRSTUVWXYZ012… S123456789012345678…         0 GB Desconhecido\n"
                     "  Disco Ção                                                   2 GB offline\n";
  EXPECT_EQ(f.result(), want);
}

}  // namespace
}  // namespace corvane
