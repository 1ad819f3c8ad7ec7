#include <gtest/gtest.h>
#include <unistd.h>

#include "base/text.h"
#include "collect/host/hostinv.h"
#include "collect/host/hostinv_fixture.h"
#include "collect/host/hostinv_internal.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

using testing::FixtureRoot;

struct OSReleaseCase {
  const char* name;
  const char* text;
  const char* wantName;
  const char* wantVersion;
};

TEST(HostInvSysParse, OSRelease) {
  const OSReleaseCase cases[] = {
      {"quoted", "NAME=\"Ubuntu\"\nPRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\nVERSION_ID=\"24.04\"\n", "Ubuntu 24.04.1 LTS",
       "24.04"},
      {"no pretty name", "NAME=Debian\nVERSION_ID=\"12\"\n", "Linux", "12"},
      {"empty pretty name", "PRETTY_NAME=\"\"\nVERSION_ID=12\n", "Linux", "12"},
      {"later line wins", "PRETTY_NAME=A\nPRETTY_NAME=\"B\"\n", "B", ""},
      {"indented and CRLF", "  PRETTY_NAME=\"Fedora 40\"\r\n\tVERSION_ID=40\r\n", "Fedora 40", "40"},
      {"several quotes", "PRETTY_NAME=\"\"Arch\"\"\n", "Arch", ""},
      {"prefix must start the line", "X_PRETTY_NAME=no\n", "Linux", ""},
      {"empty", "", "Linux", ""},
  };
  for (const auto& c : cases) {
    auto [n, v] = parseOSRelease(c.text);
    EXPECT_EQ(n, c.wantName) << c.name;
    EXPECT_EQ(v, c.wantVersion) << c.name;
  }
}

TEST(HostInvSysParse, KernelCPUAndRAM) {
  EXPECT_EQ(parseKernelRelease("Linux version 6.8.0-45-generic (buildd@lcy02) #45-Ubuntu SMP\n"), "6.8.0-45-generic");
  EXPECT_EQ(parseKernelRelease("  weird kernel\n"), "weird kernel");
  EXPECT_EQ(parseKernelRelease(""), "");

  EXPECT_EQ(parseCPUName("processor\t: 0\n model name\t: skipped\nmodel name\n"
                         "model name\t: Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz \nmodel name\t: second\n"),
            "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");
  EXPECT_EQ(parseCPUName("model name: a: b\n"), "a: b");
  EXPECT_EQ(parseCPUName("Hardware\t: BCM2835\n"), "");

  EXPECT_NEAR(parseTotalRAMGB("MemTotal:       16305952 kB\nMemFree: 1 kB\n"), 16305952.0 / 1048576, 1e-12);
  EXPECT_NEAR(parseTotalRAMGB("MemFree: 5 kB\nMemTotal:\t\t 8,388,608\tkB"), 8.0, 1e-12);
  EXPECT_EQ(parseTotalRAMGB("MemTotal:\n"), 0);
  EXPECT_EQ(parseTotalRAMGB("Total: 5 kB\n"), 0);
  EXPECT_EQ(parseTotalRAMGB("MemTotal: kB kB\n"), 0);
}

TEST(HostInvSysParse, Uptime) {
  struct {
    const char* text;
    long long secs;
  } cases[] = {
      {"12345.67 54321.00\n", 12345},
      {"90000.00 1.0\n", 90000},
      {"42\n", 42},
      {"", 0},
      {"abc.def", 0},
      {"1x2.9", 12},
      {"99999999999999999999999999.5", 9223372036},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(parseUptime(c.text)).count(), c.secs) << c.text;
  }
}

TEST(HostInvSysZone, NameRules) {
  FixtureRoot fx;
  fx.write("/usr/share/zoneinfo/America/Sao_Paulo", "TZif2 fake zone data");
  fx.write("/usr/share/zoneinfo/Broken/Zone", "not a zone");
  fx.write("/opt/zones/Custom", "TZif3");
  fx.write("/usr/share/zoneinfo/Etc/Fixture", "TZif2");
  struct {
    const char* tz;  // nullptr: TZ unset
    bool withLocaltime;
    const char* want;
  } cases[] = {
      {"America/Sao_Paulo", false, "America/Sao_Paulo"},
      {":America/Sao_Paulo", false, "America/Sao_Paulo"},
      {"Nowhere/City", true, "UTC"},
      {"Broken/Zone", true, "UTC"},
      {"", true, "UTC"},
      {"UTC", true, "UTC"},
      {"/opt/zones/Custom", false, "/opt/zones/Custom"},
      {"/etc/localtime", true, "Etc/Fixture"},
      {nullptr, true, "Etc/Fixture"},
      {nullptr, false, "UTC"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(fx.root() + "/etc/localtime");
    if (c.withLocaltime) fx.write("/etc/localtime", "TZif2");
    EXPECT_EQ(localZoneName(c.tz), c.want) << (c.tz ? c.tz : "(unset)") << " localtime=" << c.withLocaltime;
  }
}

// With TZ unset the zone is the one /etc/localtime links to, or the name
// in /etc/timezone; "Local" only when neither names it.
TEST(HostInvSysZone, SystemDefaultIsNamed) {
  FixtureRoot fx;
  fx.write("/usr/share/zoneinfo/America/Sao_Paulo", "TZif2 fake zone data");
  fx.write("/usr/share/zoneinfo/posix/Europe/Lisbon", "TZif2 fake zone data");
  namespace fs = std::filesystem;
  struct {
    const char* label;
    const char* link;      // target of /etc/localtime, nullptr: a plain copy
    const char* timezone;  // /etc/timezone, nullptr: absent
    const char* want;
  } cases[] = {
      {"absolute link", "/usr/share/zoneinfo/America/Sao_Paulo", nullptr, "America/Sao_Paulo"},
      {"relative link", "../usr/share/zoneinfo/America/Sao_Paulo", "Etc/UTC\n", "America/Sao_Paulo"},
      {"posix variant", "../usr/share/zoneinfo/posix/Europe/Lisbon", nullptr, "Europe/Lisbon"},
      {"copy with /etc/timezone", nullptr, "America/Sao_Paulo\n", "America/Sao_Paulo"},
      {"copy of a zone's data", nullptr, nullptr, "America/Sao_Paulo"},
      {"copy of nothing known", nullptr, nullptr, "offset"},
      {"hostile /etc/timezone", nullptr, "../../etc/passwd\n", "offset"},
  };
  for (const auto& c : cases) {
    fs::remove(fx.root() + "/etc/localtime");
    fs::remove(fx.root() + "/etc/timezone");
    fx.mkdir("/etc");
    if (c.link) {
      // Relative targets resolve inside the fixture tree; absolute ones are
      // pointed into it the same way the live system's link points to /usr.
      std::string target = c.link[0] == '/' ? fx.root() + c.link : c.link;
      fs::create_symlink(target, fx.root() + "/etc/localtime");
    } else {
      // The posix/ copy of Lisbon has the same data: a variant is never named.
      fx.write("/etc/localtime", std::string(c.label) == "copy of a zone's data" ? "TZif2 fake zone data" : "TZif2");
    }
    if (c.timezone) fx.write("/etc/timezone", c.timezone);
    // Nothing names it: the offset the system applies now.
    std::string want = std::string(c.want) == "offset" ? "UTC" + utcOffsetText(now()) : c.want;
    EXPECT_EQ(localZoneName(nullptr), want) << c.label;
  }
}

TEST(HostInvSys, RuntimeVersionNamesTheCompiler) {
  std::string v = runtimeVersion();
#if defined(__GNUC__) && !defined(__clang__)
  EXPECT_EQ(v, std::string("GCC ") + __VERSION__);
#endif
  EXPECT_FALSE(v.empty());
}

// Restores one environment variable after the test.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) {
      had_ = true;
      old_ = v;
    }
  }
  ~EnvGuard() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(HostInvSys, CollectsFromFixtureTree) {
  FixtureRoot fx;
  EnvGuard user("USER"), tz("TZ");
  unsetenv("USER");
  setenv("TZ", "America/Sao_Paulo", 1);
  fx.write("/usr/share/zoneinfo/America/Sao_Paulo", "TZif2");
  fx.write("/proc/sys/kernel/hostname", "ws-042\n");
  fx.write("/etc/os-release", "PRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\nVERSION_ID=\"24.04\"\n");
  fx.write("/proc/version", "Linux version 6.8.0-45-generic (buildd@x) (gcc) #45\n");
  fx.write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD Ryzen 7 5800U with Radeon Graphics\n");
  fx.write("/proc/meminfo", "MemTotal:       16305952 kB\nMemAvailable:    8000000 kB\n");
  fx.write("/proc/uptime", "12345.67 100.00\n");

  std::string err = "stale";
  SysInfo s = GetSysInfo(&err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(s.Hostname, "ws-042");
  EXPECT_EQ(s.Domain, "");
  EXPECT_EQ(s.Username, "");
  EXPECT_EQ(s.OSName, "Ubuntu 24.04.1 LTS");
  EXPECT_EQ(s.OSVersion, "24.04");
  EXPECT_EQ(s.BuildNumber, "6.8.0-45-generic");
  EXPECT_EQ(s.CPUName, "AMD Ryzen 7 5800U with Radeon Graphics");
  EXPECT_NEAR(s.TotalRAMGB, 15.5506, 1e-4);
  EXPECT_EQ(s.Uptime, std::chrono::seconds(12345));
  EXPECT_EQ(s.Timezone, "America/Sao_Paulo");
  EXPECT_EQ(s.IsAdmin, getuid() == 0);
  EXPECT_EQ(IsCurrentProcessElevated(), geteuid() == 0);

  txtFormatter f;
  writeSysSection(f, s);
  std::string want =
      "\n======================================================================\n"
      "  SISTEMA\n"
      "======================================================================\n"
      "  Hostname:                    ws-042\n"
      "  Domínio:                     -\n"
      "  Usuário:                     -\n"
      "  Sistema Operacional:         Ubuntu 24.04.1 LTS\n"
      "  Versão:                      24.04 (Build 6.8.0-45-generic)\n"
      "  CPU:                         AMD Ryzen 7 5800U with Radeon Graphics\n"
      "  RAM Total:                   15.6 GB\n"
      "  Uptime:                      3h 25min\n"
      "  Fuso Horário:                America/Sao_Paulo\n"
      "  Administrador:               " +
      std::string(getuid() == 0 ? "Sim" : "Não") +
      "\n"
      "  Compilador:                  " +
      runtimeVersion() + "\n";
  EXPECT_EQ(f.result(), want);
}

TEST(HostInvSys, EmptyTreeGivesFallbacks) {
  FixtureRoot fx;  // nothing in it: every reader falls back
  std::string err;
  SysInfo s = GetSysInfo(&err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(s.OSName, "Linux");
  EXPECT_EQ(s.OSVersion, "");
  EXPECT_EQ(s.BuildNumber, "");
  EXPECT_EQ(s.CPUName, "");
  EXPECT_EQ(s.TotalRAMGB, 0);
  EXPECT_EQ(s.Uptime.count(), 0);
  EXPECT_FALSE(s.Hostname.empty());  // falls back to the system call
}

TEST(HostInvSysSection, ValuesAndFallbacks) {
  {
    txtFormatter f;
    writeSysSection(f, std::nullopt);
    EXPECT_EQ(f.result(),
              "\n======================================================================\n"
              "  SISTEMA\n"
              "======================================================================\n"
              "  [erro ao coletar informações do sistema]\n");
  }
  SysInfo s;
  s.Hostname = "";
  s.OSName = "Linux";
  s.BuildNumber = "6.1.0";
  s.Username = "  ";
  s.Uptime = std::chrono::seconds(90000);
  s.TotalRAMGB = 7.75;
  s.IsAdmin = true;
  txtFormatter f;
  writeSysSection(f, s);
  std::string out = f.result();
  EXPECT_NE(out.find("  Hostname:                    \n"), std::string::npos);
  EXPECT_NE(out.find("  Usuário:                     -\n"), std::string::npos);
  EXPECT_NE(out.find("  Versão:                      - (Build 6.1.0)\n"), std::string::npos);
  EXPECT_NE(out.find("  RAM Total:                   7.8 GB\n"), std::string::npos);
  EXPECT_NE(out.find("  Uptime:                      1d 1h 0min\n"), std::string::npos);
  EXPECT_NE(out.find("  Administrador:               Sim\n"), std::string::npos);
  EXPECT_NE(out.find("  Fuso Horário:                -\n"), std::string::npos);
  EXPECT_NE(out.find("  Compilador:                  -\n"), std::string::npos);
}

}  // namespace
}  // namespace corvane
