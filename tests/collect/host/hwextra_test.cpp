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

TEST(HostInvHW, ReadIntFile) {
  FixtureRoot fx;
  struct {
    const char* content;  // nullptr: no file
    long long value;
    bool ok;
  } cases[] = {
      {"42000000\n", 42000000, true}, {"  -7 \n", -7, true}, {"+3", 3, true},  {"", 0, false},
      {"12abc", 0, false},            {"1.5", 0, false},     {nullptr, 0, false},
      {"99999999999999999999", 0, false},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string path = "/f" + std::to_string(i++);
    if (c.content) fx.write(path, c.content);
    auto [v, err] = readIntFile(path);
    EXPECT_EQ(err.empty(), c.ok) << (c.content ? c.content : "(none)");
    EXPECT_EQ(v, c.value) << (c.content ? c.content : "(none)");
  }
}

TEST(HostInvHW, LaptopBattery) {
  struct {
    const char* label;
    std::vector<std::pair<const char*, const char*>> files;
    int health;
    int cycles;
    const char* status;
  } cases[] = {
      {"energy 42/57 Wh",
       {{"energy_full", "42000000\n"}, {"energy_full_design", "57000000\n"}, {"cycle_count", "120\n"}, {"status", "Discharging\n"}},
       73, 120, "Discharging"},
      {"energy 39/57 Wh", {{"energy_full", "39000000"}, {"energy_full_design", "57000000"}}, 68, 0, ""},
      {"charge only", {{"charge_full", "4500000"}, {"charge_full_design", "5000000"}, {"cycle_count", "0"}}, 90, 0, ""},
      {"energy unreadable, charge used", {{"energy_full", "n/a"}, {"energy_full_design", "57000000"}, {"charge_full", "2850000"}},
       5, 0, ""},
      {"over 100", {{"energy_full", "60000000"}, {"energy_full_design", "57000000"}, {"cycle_count", "-1"}}, 105, 0, ""},
      {"no design", {{"energy_full", "60000000"}, {"status", "Full"}}, 0, 0, "Full"},
      {"absurd design", {{"energy_full", "9000000000000000000"}, {"energy_full_design", "1"}}, 2147483647, 0, ""},
  };
  for (const auto& c : cases) {
    FixtureRoot fx;
    fx.write("/sys/class/power_supply/AC/online", "1");
    for (const auto& [name, content] : c.files) fx.write(std::string("/sys/class/power_supply/BAT0/") + name, content);
    fx.write("/sys/class/power_supply/BAT1/energy_full", "1");  // only the first battery counts
    fx.write("/sys/class/power_supply/BAT1/energy_full_design", "100");
    BatteryInfo b = linuxBattery();
    EXPECT_TRUE(b.Present) << c.label;
    EXPECT_EQ(b.HealthPct, c.health) << c.label;
    EXPECT_EQ(b.CycleCount, c.cycles) << c.label;
    EXPECT_EQ(b.Status, c.status) << c.label;
    EXPECT_EQ(b.EstimatedRunMin, 0) << c.label;
  }
  FixtureRoot desktop;
  desktop.write("/sys/class/power_supply/AC/online", "1");
  BatteryInfo none = linuxBattery();
  EXPECT_FALSE(none.Present);
  EXPECT_EQ(none.HealthPct, 0);
}

TEST(HostInvHW, GPU) {
  {
    FixtureRoot fx;
    fx.write("/sys/class/drm/card0/device/uevent", "PCI_CLASS=30000\nPCI_SUBSYS_ID=1028:0001\n");
    fx.write("/sys/class/drm/card0-eDP-1/device/uevent", "DRIVER=wrong\n");
    fx.write("/sys/class/drm/card1/device/uevent",
             "DRIVER=nouveau\nPCI_SUBSYS_ID=17AA:2233\nPCI_SUBSYS_ID=FFFF:FFFF\nDRIVER=i915\n");
    auto g = linuxGPU();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Name, "GPU (driver: i915)");
    EXPECT_EQ(g->DriverVersion, "17AA:2233");
    EXPECT_EQ(g->VRAMMB, 0);
  }
  {
    FixtureRoot fx;
    fx.write("/sys/class/drm/card0/device/uevent", "PCI_SUBSYS_ID=1\n");
    fx.write("/sys/class/drm/card10/device/uevent", "DRIVER=amdgpu\n");  // two digits: not matched
    EXPECT_FALSE(linuxGPU());
  }
}

TEST(HostInvHW, TPM) {
  struct {
    bool present;
    const char* major;  // nullptr: no file
    const char* version;
  } cases[] = {{false, nullptr, ""}, {true, "2\n", "2.0"}, {true, "1", "1.2"}, {true, "3", ""}, {true, nullptr, ""}};
  for (const auto& c : cases) {
    FixtureRoot fx;
    if (c.present) fx.mkdir("/sys/class/tpm/tpm0");
    if (c.major) fx.write("/sys/class/tpm/tpm0/tpm_version_major", c.major);
    TPMInfo t = linuxTPM();
    EXPECT_EQ(t.Present, c.present);
    EXPECT_EQ(t.Ready, c.present);
    EXPECT_EQ(t.Activated, c.present);
    EXPECT_EQ(t.Version, c.version);
  }
}

TEST(HostInvHW, WholeRecordAndJSON) {
  FixtureRoot fx;
  HWExtra h = GetHWExtra();
  EXPECT_FALSE(h.GPU);
  ASSERT_TRUE(h.Battery);
  EXPECT_FALSE(h.Battery->Present);
  ASSERT_TRUE(h.TPM);
  ASSERT_TRUE(h.Drivers);
  EXPECT_EQ(toJSON(h, 0),
            "{\"GPU\":null,\"Battery\":{\"Present\":false,\"HealthPct\":0,\"CycleCount\":0,\"Status\":\"\","
            "\"EstimatedRunMin\":0},\"TPM\":{\"Present\":false,\"Version\":\"\",\"Ready\":false,\"Activated\":false},"
            "\"BitLocker\":null,\"WindowsUpdate\":null,\"Drivers\":{\"Total\":0,\"CriticalOld\":null,"
            "\"CollectedOK\":false,\"Note\":\"Driver inventory disponível apenas em Windows\"},"
            "\"StorageReliability\":null,\"PhysicalDisks\":null,\"DirtyVolumes\":null,\"CollectedAsAdmin\":false,"
            "\"StorageNote\":\"\"}");
}

TEST(HostInvAgents, StatesFromSystemctl) {
  FakeTools t;
  // Behaves as systemd's own tool does: is-active prints the state and
  // exits 0 only for an active unit (3 for inactive, failed, activating and
  // for units that do not exist); show prints the load state.
  t.add("systemctl",
        "echo \"$*\" >> '" + t.logPath() +
            "'\n"
            "unit=\"$2\"; [ \"$1\" = show ] && unit=\"$5\"\n"
            "case \"$unit\" in\n"
            "bdsec) st=inactive; load=loaded;;\n"           // installed but stopped...
            "bdagentd) st=active; load=loaded;;\n"          // ...a later active unit wins
            "atera-agent) st=' active '; load=loaded;;\n"
            "splashtopd) st=failed; load=loaded;;\n"
            "splashtop-remote) st=inactive; load=loaded;;\n"
            "kagent) st=activating; load=masked;;\n"        // masked: not installed for use
            "*) st=inactive; load=not-found;;\n"
            "esac\n"
            "case \"$1\" in\n"
            "is-active) echo \"$st\"; case \"$st\" in active|' active ') exit 0;; esac; exit 3;;\n"
            "show) [ \"$2 $3 $4\" = '-p LoadState --value' ] || exit 9; echo \"$load\"; exit 0;;\n"
            "esac\n"
            "exit 9");
  AgentsInfo a = GetAgentsInfo();
  ASSERT_EQ(a.Agents.size(), 6u);
  struct {
    const char* name;
    bool installed, running;
    const char* service;
    const char* state;
  } want[] = {
      {"Bitdefender Endpoint Security", true, true, "bdagentd", "Running"},
      {"Atera Agent", true, true, "atera-agent", "Running"},
      {"Splashtop Remote", true, false, "splashtop-remote", "Stopped"},
      {"Kaseya Agent", false, false, "", "Not Found"},
      {"Acronis Backup", false, false, "", "Not Found"},
      {"ThreatLocker", false, false, "", "Not Found"},
  };
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(a.Agents[i].Name, want[i].name);
    EXPECT_EQ(a.Agents[i].Installed, want[i].installed) << want[i].name;
    EXPECT_EQ(a.Agents[i].Running, want[i].running) << want[i].name;
    EXPECT_EQ(a.Agents[i].Service, want[i].service) << want[i].name;
    EXPECT_EQ(a.Agents[i].State, want[i].state) << want[i].name;
  }
  std::string log = t.log();
  EXPECT_NE(log.find("is-active bdsec\nshow -p LoadState --value bdsec\nis-active bdagentd\n"), std::string::npos)
      << log;
  // An active unit needs no second question.
  EXPECT_EQ(log.find("show -p LoadState --value bdagentd"), std::string::npos) << log;
  EXPECT_NE(log.find("show -p LoadState --value tlagent\n"), std::string::npos) << log;
}

const char* kRule = "======================================================================\n";
const char* kSub = "  --------------------------------------------------------------------\n";

TEST(HostInvAgentsSection, Layout) {
  {
    txtFormatter f;
    writeAgentsSection(f, std::nullopt);
    EXPECT_EQ(f.result(), std::string("\n") + kRule + "  AGENTES DE GERENCIAMENTO\n" + kRule + "  [nenhum agente verificado]\n");
    txtFormatter g;
    writeAgentsSection(g, AgentsInfo{});
    EXPECT_EQ(g.result(), f.result());
  }
  AgentsInfo a;
  a.Agents = {
      {"Bitdefender Endpoint Security", true, true, "bdagentd", "Running"},
      {"Splashtop Remote", true, false, "splashtop-remote", "Stopped"},
      {"Atera Agent", false, false, "", "Not Found"},
      {"Agente Ção", true, true, "ççççççç", "Running"},
  };
  txtFormatter f;
  writeAgentsSection(f, a);
  std::string want = std::string("\n") + kRule + "  AGENTES DE GERENCIAMENTO\n" + kRule +
                     "\n"
                     "  Agente                               Serviço      Status   Estado\n"
                     "  ----------------------------------------------------------------------\n"
                     "  Bitdefender Endpoint Security        bdagentd     Sim      Running\n"
                     "  Splashtop Remote                     splashtop-r… Sim      Stopped\n"
                     "  Atera Agent                          -            Não      Not Found\n"
                     "  Agente Ção                           ççççç\xc3…      Sim      Running\n"
                     "\n"
                     "  Resumo: 3 instalados (2 ativos, 1 parados), 1 não encontrados\n";
  EXPECT_EQ(f.result(), want);
}

TEST(HostInvHWSection, Layout) {
  {
    txtFormatter f;
    writeHWExtraSection(f, std::nullopt);
    EXPECT_EQ(f.result(), "");
  }
  HWExtra h;
  h.GPU = GPUInfo{"GPU (driver: i915)", "17AA:2233", 0};
  h.Battery = BatteryInfo{true, 68, 312, "Charging", 0};
  h.TPM = TPMInfo{true, "2.0", true, true};
  h.Drivers = DriverInventory{};
  h.Drivers->Note = "Driver inventory disponível apenas em Windows";
  txtFormatter f;
  writeHWExtraSection(f, h);
  std::string want = std::string("\n") + kRule + "  HARDWARE E SEGURANCA — DETALHES\n" + kRule +
                     "\n  [ GPU ]\n" + kSub +
                     "  Modelo:                      GPU (driver: i915)\n"
                     "  Driver:                      17AA:2233\n"
                     "\n  [ Bateria ]\n" +
                     kSub +
                     "  Saúde:                       68% [AVISO — bateria degradada]\n"
                     "  Ciclos:                      312\n"
                     "  Status:                      Charging\n"
                     "\n  [ TPM ]\n" +
                     kSub +
                     "  Presente:                    SIM\n"
                     "  Versão:                      2.0\n"
                     "  Pronto:                      SIM\n"
                     "  Ativado:                     SIM\n"
                     "\n  [ Drivers ]\n" +
                     kSub + "  Driver inventory disponível apenas em Windows\n";
  EXPECT_EQ(f.result(), want);

  HWExtra plain;
  plain.Battery = BatteryInfo{true, 70, 0, "", 0};
  plain.TPM = TPMInfo{};
  txtFormatter g;
  writeHWExtraSection(g, plain);
  EXPECT_EQ(g.result(), std::string("\n") + kRule + "  HARDWARE E SEGURANCA — DETALHES\n" + kRule +
                            "\n  [ Bateria ]\n" + kSub + "  Saúde:                       70%\n" + "\n  [ TPM ]\n" + kSub +
                            "  Presente:                    NÃO\n");
}

}  // namespace
}  // namespace corvane
