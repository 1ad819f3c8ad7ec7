#include <gtest/gtest.h>

#include <map>

#include "base/json_writer.h"
#include "collect/host/hostinv.h"
#include "collect/host/hostinv_fixture.h"
#include "collect/host/hostinv_internal.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

using testing::FakeTools;
using testing::FixtureRoot;

// A /proc/<pid>/stat line with the given name, CPU ticks and resident pages.
std::string statLine(const std::string& pid, const std::string& name, unsigned long long utime,
                     unsigned long long stime, unsigned long long rss) {
  return pid + " (" + name + ") S 1 1 1 0 -1 4194560 100 0 0 0 " + std::to_string(utime) + " " +
         std::to_string(stime) + " 0 0 20 0 1 0 100 123456 " + std::to_string(rss) +
         " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

TEST(HostInvPerfParse, ProcStatNames) {
  struct {
    const char* label;
    std::string text;
    bool ok;
    const char* pid;
    const char* name;
  } cases[] = {
      {"plain", statLine("42", "bash", 1, 2, 3), true, "42", "bash"},
      {"blanks", statLine("7", "Web Content", 1, 2, 3), true, "7", "Web Content"},
      {"closing paren inside", statLine("8", "evil) S 1 2 3", 1, 2, 3), true, "8", "evil) S 1 2 3"},
      {"parens both ways", statLine("9", ")(x)(", 1, 2, 3), true, "9", ")(x)("},
      {"newline", statLine("10", "a\nb", 1, 2, 3), true, "10", "a\nb"},
      {"empty name", statLine("11", "", 1, 2, 3), true, "11", ""},
      {"no paren", "12 bash S 1 2 3\n", false, "", ""},
      {"close before open", "13 )bash( S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22\n", false, "", ""},
      {"truncated", "14 (bash) S 1 1 1 0 -1 4194560 100 0 0 0 5 6 0 0 20 0 1 0 100 123456\n", false, "", ""},
      {"empty", "", false, "", ""},
  };
  for (const auto& c : cases) {
    auto p = parseProcStat(c.text);
    ASSERT_EQ(p.has_value(), c.ok) << c.label;
    if (!p) continue;
    EXPECT_EQ(p->pid, c.pid) << c.label;
    EXPECT_EQ(p->name, c.name) << c.label;
    EXPECT_EQ(p->utime, 1u) << c.label;
    EXPECT_EQ(p->stime, 2u) << c.label;
    EXPECT_EQ(p->rssPages, 3u) << c.label;
  }
}

TEST(HostInvPerfParse, ProcStatNumbers) {
  // Exactly 22 fields after ")" is enough; unparsable numbers count 0.
  auto p = parseProcStat(" 5  (x) S 1 1 1 0 -1 0 0 0 0 0 abc 77 0 0 0 0 0 0 0 0 -5");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->pid, "5");
  EXPECT_EQ(p->utime, 0u);
  EXPECT_EQ(p->stime, 77u);
  EXPECT_EQ(p->rssPages, 0u);
  auto q = parseProcStat("6 (x) S 1 1 1 0 -1 0 0 0 0 0 999999999999999999999 +3 0 0 0 0 0 0 0 0 4");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->utime, 0u);  // out of range
  EXPECT_EQ(q->stime, 0u);  // sign not accepted
  EXPECT_EQ(q->rssPages, 4u);
}

TEST(HostInvPerfParse, CPUTimeText) {
  EXPECT_EQ(formatCPUTime(3726000), "10:21:00");
  EXPECT_EQ(formatCPUTime(123456), "00:20:34");
  EXPECT_EQ(formatCPUTime(0), "00:00:00");
  EXPECT_EQ(formatCPUTime(36000000), "100:00:00");
  EXPECT_EQ(formatCPUTime(99), "00:00:00");
}

TEST(HostInvPerfParse, CPUSamples) {
  EXPECT_EQ(parseCPUSample("cpu  1 2 3\n").total, 0u);  // label and three numbers
  auto s = parseCPUSample("intr 5\ncpu0 9 9 9 9 9\ncpu  10 20 30 400 50 6 7 8 9 10 11\n");
  EXPECT_EQ(s.idle, 450u);
  EXPECT_EQ(s.total, 10u + 20 + 30 + 400 + 50 + 6 + 7 + 8 + 9 + 10);  // the 11th number is ignored
  s = parseCPUSample("cpu  10 x 30 40\n");
  EXPECT_EQ(s.total, 80u);
  EXPECT_EQ(s.idle, 40u);
  EXPECT_EQ(parseCPUSample("no aggregate here\n").total, 0u);

  EXPECT_EQ(cpuLoadBetween({100, 1000}, {100, 1000}), 0);
  EXPECT_DOUBLE_EQ(cpuLoadBetween({100, 1000}, {250, 1200}), 25);
  // iowait stepping back must not produce a load outside 0-100.
  EXPECT_EQ(cpuLoadBetween({500, 1000}, {100, 1100}), 100);
  EXPECT_EQ(cpuLoadBetween({100, 1000}, {400, 1100}), 0);
}

TEST(HostInvPerf, CPULoadAcrossTheSamplingPause) {
  FixtureRoot fx;
  fx.write("/proc/stat", "cpu  100 0 100 700 100 0 0 0 0 0\n");
  // Three readings inside the one 500 ms window, averaged: 100%, 0%, 50%.
  const char* states[] = {
      "cpu  200 0 100 700 100 0 0 0 0 0\n",  // +100 busy
      "cpu  200 0 100 800 100 0 0 0 0 0\n",  // +100 idle
      "cpu  250 0 150 900 100 0 0 0 0 0\n",  // +100 busy, +100 idle
  };
  std::vector<Duration> slept;
  double load = linuxCPULoad([&](Duration d) {
    fx.write("/proc/stat", states[slept.size()]);
    slept.push_back(d);
  });
  ASSERT_EQ(slept.size(), 3u);
  EXPECT_EQ(slept[0] + slept[1] + slept[2], std::chrono::milliseconds(500));
  EXPECT_DOUBLE_EQ(load, 50);

  std::filesystem::remove(fx.root() + "/proc/stat");
  EXPECT_EQ(linuxCPULoad([](Duration) {}), 0);
}

TEST(HostInvPerf, TopProcessesFromHostileTree) {
  FixtureRoot fx;
  fx.write("/proc/1/stat", statLine("1", "systemd", 500, 500, 3000));
  fx.write("/proc/20/stat", statLine("20", "Web Content", 3000000, 726000, 100));
  fx.write("/proc/3/stat", statLine("3", "evil) S 0 (x", 90000, 0, 256000));
  fx.write("/proc/44/stat", statLine("44", "line\nbreak", 10, 0, 5000));
  fx.write("/proc/5/stat", statLine("5", "idle", 0, 0, 0));
  fx.write("/proc/6/stat", statLine("6", "tiny", 1, 0, 1));
  fx.write("/proc/7/stat", "7 (truncated) S 1 1\n");
  fx.write("/proc/8/stat", std::string("\x00\xff(garbage", 10));
  fx.mkdir("/proc/9");  // process ended between listing and reading
  fx.write("/proc/self/stat", statLine("999", "self", 99999999, 0, 99999999));
  fx.write("/proc/sys/stat", "not a process");

  auto [cpu, ram] = linuxTopProcesses();
  ASSERT_EQ(cpu.size(), 5u);
  ASSERT_EQ(ram.size(), 5u);
  EXPECT_EQ(cpu[0].Name, "Web Content");
  EXPECT_EQ(cpu[0].PID, "20");
  EXPECT_EQ(cpu[0].CPUTime, "10:21:00");
  EXPECT_EQ(cpu[1].Name, "evil) S 0 (x");
  EXPECT_EQ(cpu[1].CPUTime, "00:15:00");
  EXPECT_EQ(cpu[2].Name, "systemd");
  EXPECT_EQ(cpu[3].Name, "line\nbreak");
  EXPECT_EQ(cpu[4].Name, "tiny");

  EXPECT_EQ(ram[0].PID, "3");
  EXPECT_DOUBLE_EQ(ram[0].MemoryMB, 1000);
  EXPECT_EQ(ram[1].PID, "44");
  EXPECT_EQ(ram[2].PID, "1");
  EXPECT_EQ(ram[3].PID, "20");
  EXPECT_EQ(ram[4].PID, "6");
}

// The top list names what is busy now: a process that gathered hours of
// CPU long ago but sleeps during the window ranks below one that is
// spinning, and one started inside the window counts all its time.
TEST(HostInvPerf, TopCPUIsWhatRanDuringTheWindow) {
  FixtureRoot fx;
  FakeTools tools;
  fx.write("/proc/stat", "cpu  1 1 1 1 1\n");
  fx.write("/proc/1/stat", statLine("1", "old-daemon", 3000000, 0, 10));  // ten hours, idle now
  fx.write("/proc/2/stat", statLine("2", "spinner", 100, 0, 10));
  fx.write("/proc/3/stat", statLine("3", "reused", 900000, 0, 10));  // pid reused below
  int step = 0;
  PerfInfo p = collectPerfInfo([&](Duration) {
    ++step;
    fx.write("/proc/2/stat", statLine("2", "spinner", 100 + 15 * step, 0, 10));
    if (step == 2) fx.write("/proc/4/stat", statLine("4", "newcomer", 20, 0, 10));
    if (step == 3) fx.write("/proc/3/stat", statLine("3", "other", 5, 0, 10));
  });
  ASSERT_EQ(p.TopCPUProcs.size(), 4u);
  EXPECT_EQ(p.TopCPUProcs[0].Name, "spinner");   // 45 ticks in the window
  EXPECT_EQ(p.TopCPUProcs[1].Name, "newcomer");  // 20, all of them recent
  EXPECT_EQ(p.TopCPUProcs[2].Name, "other");     // a new process under an old pid: 5
  EXPECT_EQ(p.TopCPUProcs[3].Name, "old-daemon");
  EXPECT_EQ(p.TopCPUProcs[3].CPUTime, "08:20:00");  // the field still shows the total

  // Without an earlier snapshot the accumulated time ranks.
  std::vector<procStatFields> now = {{"1", "a", 0, 500, 0}, {"2", "b", 0, 100, 0}};
  std::vector<procStatFields> before = {{"1", "a", 0, 500, 0}, {"2", "b", 0, 40, 0}};
  EXPECT_EQ(topProcesses(now).first[0].PID, "1");
  EXPECT_EQ(topProcesses(now, &before).first[0].PID, "2");
}

TEST(HostInvPerf, FewProcessesAndEmptyListing) {
  FixtureRoot fx;
  fx.mkdir("/proc");
  auto [c0, r0] = linuxTopProcesses();
  EXPECT_TRUE(c0.empty());
  EXPECT_TRUE(r0.empty());
  for (int i = 1; i <= 3; ++i) fx.write("/proc/" + std::to_string(i) + "/stat", statLine(std::to_string(i), "p", i, 0, i));
  auto [c, r] = linuxTopProcesses();
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(r.size(), 3u);
  EXPECT_EQ(c[0].PID, "3");
}

TEST(HostInvPerfParse, MemInfo) {
  struct {
    const char* label;
    const char* text;
    double total, free, used;
  } cases[] = {
      {"normal", "MemTotal:       16777216 kB\nMemFree: 1 kB\nMemAvailable:    4194304 kB\n", 16, 4, 75},
      {"odd spacing", "MemTotal:\t8388608\t kB\n  MemAvailable:  8388608 kB\n", 8, 8, 0},
      {"no MemAvailable", "MemTotal: 1048576 kB\n", 1, 0, 100},
      {"zero total", "MemTotal: 0 kB\nMemAvailable: 5 kB\n", 0, 0, 0},
      {"garbage total", "MemTotal: lots kB\nMemAvailable: 5 kB\n", 0, 0, 0},
      {"label must be exact", "MemTotal 1048576 kB\nMemTotal:: 5\n", 0, 0, 0},
  };
  for (const auto& c : cases) {
    PerfInfo p;
    parseMemInfo(c.text, p);
    EXPECT_DOUBLE_EQ(p.MemTotalGB, c.total) << c.label;
    EXPECT_DOUBLE_EQ(p.MemFreeGB, c.free) << c.label;
    EXPECT_DOUBLE_EQ(p.MemUsedPct, c.used) << c.label;
  }
}

TEST(HostInvPerfParse, MountEscapes) {
  EXPECT_EQ(unescapeMountField("/mnt/my\\040disk"), "/mnt/my disk");
  EXPECT_EQ(unescapeMountField("/a\\011b\\134c\\012"), "/a\tb\\c\n");
  EXPECT_EQ(unescapeMountField("/trailing\\04"), "/trailing\\04");
  EXPECT_EQ(unescapeMountField("/not\\999octal"), "/not\\999octal");
}

// Inside a container: the overlay root is the disk, and the host's files
// bound over /etc are not drives (df would list them; they are one file).
TEST(HostInvPerf, ContainerDisks) {
  FixtureRoot fx;
  fx.write("/etc/hostname", "c0ffee\n");
  fx.write("/etc/resolv.conf", "nameserver 10.0.0.53\n");
  fx.mkdir("/data");
  fx.write("/proc/mounts",
           "overlay / overlay rw,relatime,lowerdir=/var/lib/docker/overlay2/l/A,upperdir=/u,workdir=/w 0 0\n"
           "proc /proc proc rw 0 0\n"
           "/dev/sda1 /etc/resolv.conf ext4 rw 0 0\n"
           "/dev/sda1 /etc/hostname ext4 rw 0 0\n"
           "/dev/sdb1 /data ext4 rw 0 0\n"
           "overlay /var/lib/docker/overlay2/x/merged overlay rw 0 0\n");
  std::vector<std::string> asked;
  PerfInfo p;
  linuxDiskInfo(p, [&](const std::string& mp, FsStats& out) {
    asked.push_back(mp);
    out = {1000, 500, 4096, 500};
    return true;
  });
  EXPECT_EQ(asked, (std::vector<std::string>{"/", "/data"}));
  ASSERT_EQ(p.Disks.size(), 2u);
  EXPECT_EQ(p.Disks[0].Drive, "/");
  EXPECT_EQ(p.Disks[1].Drive, "/data");
}

TEST(HostInvPerf, DisksFiltered) {
  FixtureRoot fx;
  fx.write("/proc/mounts",
           "/dev/sda2 / ext4 rw,relatime 0 0\n"
           "proc /proc proc rw 0 0\n"
           "tmpfs /run tmpfs rw 0 0\n"
           "overlay /var/lib/docker/overlay2/abc/merged overlay rw 0 0\n"
           "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
           "/dev/sdb1 /snap/data ext4 rw 0 0\n"
           "/dev/sdb2 /snapshots ext4 rw 0 0\n"
           "/dev/sda2 / ext4 rw 0 0\n"
           "/dev/sdc1 /mnt/my\\040disk xfs rw 0 0\n"
           "nfs:/x /gone nfs rw 0 0\n"
           "/dev/sdd1 /empty ext4 rw 0 0\n"
           "/dev/sde1 /var/snap/x ext4 rw 0 0\n"
           "short line\n"
           "/dev/sdf1 /full ext4 rw 0 0\n"
           "/dev/sda2 /srv/bound ext4 rw 0 0\n"  // a bind mount of / : the same disk
           "/dev/sdg1 /reserved ext4 rw 0 0\n");
  std::map<std::string, FsStats> stats = {
      {"/", {1000, 100, 4096, 100}},           // 90% used
      {"/snap/data", {1000, 500, 4096, 500}},  // prefix is "/snap/" only with its slash, listed
      {"/snapshots", {1000, 201, 4096, 201}},  // 79.9%
      {"/mnt/my disk", {2097152, 1048576, 1024, 1048576}},
      {"/empty", {0, 0, 4096, 0}},
      {"/var/snap/x", {10, 5, 4096, 5}},
      {"/full", {1000, 101, 4096, 101}},  // 89.9%
      {"/srv/bound", {1000, 100, 4096, 100}},
      // 5% reserved for root: 600 used, 400 free of which 350 writable.
      {"/reserved", {1000, 400, 4096, 350}},
  };
  std::vector<std::string> asked;
  PerfInfo p;
  linuxDiskInfo(p, [&](const std::string& mp, FsStats& out) {
    asked.push_back(mp);
    auto it = stats.find(mp);
    if (it == stats.end()) return false;
    out = it->second;
    return true;
  });
  EXPECT_EQ(asked,
            (std::vector<std::string>{"/", "/snapshots", "/mnt/my disk", "/gone", "/empty", "/full", "/reserved"}));
  ASSERT_EQ(p.Disks.size(), 5u);
  EXPECT_EQ(p.Disks[0].Drive, "/");
  EXPECT_DOUBLE_EQ(p.Disks[0].UsedPct, 90);
  EXPECT_DOUBLE_EQ(p.Disks[0].TotalGB, 1000.0 * 4096 / 1073741824);
  EXPECT_DOUBLE_EQ(p.Disks[0].FreeGB, 100.0 * 4096 / 1073741824);
  EXPECT_EQ(p.Disks[1].Drive, "/snapshots");
  EXPECT_EQ(p.Disks[2].Drive, "/mnt/my disk");
  EXPECT_DOUBLE_EQ(p.Disks[2].TotalGB, 2);
  EXPECT_DOUBLE_EQ(p.Disks[2].FreeGB, 1);
  EXPECT_DOUBLE_EQ(p.Disks[2].UsedPct, 50);
  EXPECT_EQ(p.Disks[3].Drive, "/full");
  // df's figures: Avail 350 blocks, Use% = 600 / (600 + 350).
  EXPECT_EQ(p.Disks[4].Drive, "/reserved");
  EXPECT_DOUBLE_EQ(p.Disks[4].FreeGB, 350.0 * 4096 / 1073741824);
  EXPECT_DOUBLE_EQ(p.Disks[4].UsedPct, 600.0 / 950 * 100);
}

TEST(HostInvPerf, RealStatfsThroughTheFixtureRoot) {
  FixtureRoot fx;
  fx.mkdir("/data");
  fx.write("/proc/mounts", "/dev/x / ext4 rw 0 0\n/dev/y /data ext4 rw 0 0\n/dev/z /missing ext4 rw 0 0\n");
  PerfInfo p;
  linuxDiskInfo(p);
  ASSERT_EQ(p.Disks.size(), 2u);  // /missing: statfs fails, skipped
  for (const auto& d : p.Disks) {
    EXPECT_GT(d.TotalGB, 0);
    EXPECT_GE(d.UsedPct, 0);
    EXPECT_LE(d.UsedPct, 100);
  }
}

TEST(HostInvPerf, PowerFromBatteryStatus) {
  FixtureRoot fx;
  FakeTools tools;
  tools.add("cpupower", "echo should-not-run");
  fx.write("/sys/class/power_supply/AC/online", "0\n");
  fx.write("/sys/class/power_supply/BAT0/status", "  \n");
  fx.write("/sys/class/power_supply/BAT1/status", "Discharging\n");
  EXPECT_EQ(linuxPowerPlan(), "Power supply: Discharging");
}

TEST(HostInvPerf, PowerFromTools) {
  struct {
    const char* label;
    const char* cpupower;  // nullptr: not installed
    const char* tuned;
    const char* want;
  } cases[] = {
      {"none installed", nullptr, nullptr, "N/A (Linux)"},
      {"cpupower first line",
       "[ \"$1 $2\" = \"frequency-info -p\" ] || exit 9\necho '  analyzing CPU 0:  '\necho '  current policy: x'", nullptr,
       "analyzing CPU 0:"},
      {"cpupower fails", "echo 'cpupower: not root'; exit 1", "[ \"$1\" = active ] && echo 'Current active profile: balanced'",
       "Current active profile: balanced"},
      {"cpupower blank first line", "echo; echo later", "echo 'Current active profile: powersave'",
       "Current active profile: powersave"},
      {"stderr is not read", "echo oops >&2", "echo >&2 nope", "N/A (Linux)"},
  };
  for (const auto& c : cases) {
    FixtureRoot fx;
    FakeTools tools;
    if (c.cpupower) tools.add("cpupower", c.cpupower);
    if (c.tuned) tools.add("tuned-adm", c.tuned);
    EXPECT_EQ(linuxPowerPlan(), c.want) << c.label;
  }
}

TEST(HostInvPerf, PowerToolThatHangsIsKilled) {
  FixtureRoot fx;
  FakeTools tools;
  tools.add("cpupower", "echo partial\nexec /bin/sleep 60");
  tools.add("tuned-adm", "echo 'Current active profile: virtual-guest'");
  // The first tool is killed at its 3 s limit; its partial output does not
  // count, and the second tool answers.
  EXPECT_EQ(linuxPowerPlan(), "Current active profile: virtual-guest");
}

TEST(HostInvPerf, JournalCount) {
  EXPECT_EQ(countJournalLines(""), 0);
  EXPECT_EQ(countJournalLines(" \n\n "), 0);
  EXPECT_EQ(countJournalLines("a\nb\nc\n"), 3);
  EXPECT_EQ(countJournalLines("\n\nonly\n\n"), 1);

  struct {
    const char* label;
    const char* script;  // nullptr: not installed
    int want;
  } cases[] = {
      {"missing", nullptr, 0},
      {"three lines",
       "[ \"$1|$2|$3|$4|$5|$6|$7\" = \"-p|err|-S|24 hours ago|--no-pager|-q|\" ] || exit 7\n"
       "printf 'Dec 15 a: x\\nDec 15 b: y\\nDec 15 c: z\\n'",
       3},
      {"failing with output", "echo 'No journal files were found.'; exit 1", 0},
      {"empty output", "exit 0", 0},
      {"megabytes", "i=0; while [ $i -lt 20000 ]; do echo 'Dec 15 host kernel: a long error line of about eighty bytes in total ....'; i=$((i+1)); done", 20000},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    if (c.script) tools.add("journalctl", c.script);
    EXPECT_EQ(linuxCriticalEvents(), c.want) << c.label;
  }
}

TEST(HostInvPerf, JournalThatNeverEndsCountsZero) {
  FakeTools tools;
  tools.add("journalctl", "echo one; echo two; exec /bin/sleep 60");
  EXPECT_EQ(linuxCriticalEvents(), 0);
}

TEST(HostInvPerf, WholeCollectorOnFixture) {
  FixtureRoot fx;
  FakeTools tools;
  tools.add("journalctl", "echo a; echo b");
  fx.write("/proc/stat", "cpu  1 1 1 1 1\n");
  fx.write("/proc/meminfo", "MemTotal: 2097152 kB\nMemAvailable: 1048576 kB\n");
  fx.write("/proc/12/stat", statLine("12", "worker", 10, 10, 256));
  fx.write("/proc/mounts", "/dev/x / ext4 rw 0 0\n");
  PerfInfo p = collectPerfInfo([](Duration) {});
  EXPECT_EQ(p.CPULoadPct, 0);
  EXPECT_EQ(p.TopCPUProcs.size(), 1u);
  EXPECT_DOUBLE_EQ(p.MemUsedPct, 50);
  EXPECT_EQ(p.Disks.size(), 1u);
  EXPECT_EQ(p.PowerPlan, "N/A (Linux)");
  EXPECT_EQ(p.CritEventCount, 2);
  ASSERT_TRUE(p.Events);
  std::string js = toJSON(p, 0);
  EXPECT_NE(js.find("\"Events\":{\"NoiseFiltered\":0,\"SignalCount\":0,\"Categories\":null,\"TopEvents\":null,"
                    "\"CollectedOK\":false,\"Note\":\"Event log analyzer disponível apenas em Windows\"}"),
            std::string::npos)
      << js;
}

const char* kRule = "======================================================================\n";
const char* kSub = "  --------------------------------------------------------------------\n";

TEST(HostInvPerfSection, Layout) {
  {
    txtFormatter f;
    writePerfSection(f, std::nullopt);
    EXPECT_EQ(f.result(), std::string("\n") + kRule + "  DESEMPENHO LOCAL\n" + kRule +
                              "  [erro ao coletar métricas de desempenho]\n");
  }
  PerfInfo p;
  p.CPULoadPct = 12.345;
  p.MemTotalGB = 15.55;
  p.MemFreeGB = 3.04;
  p.MemUsedPct = 80.45;
  p.PowerPlan = " ";
  p.CritEventCount = 3;
  p.Disks = {{"/", 100, 10, 90.0}, {"/home", 200.25, 20.05, 89.9}, {"/srv/dados", 50, 40, 79.9}};
  p.TopCPUProcs = {{"Conteúdo Web", "1234", "10:21:00", 0}, {"\x1b[31mred\x1b[0m\nfake", "7", "00:00:01", 0}};
  p.TopRAMProcs = {{"firefox", "99", "00:00:01", 512.5}};
  txtFormatter f;
  writePerfSection(f, p);
  std::string want = std::string("\n") + kRule + "  DESEMPENHO LOCAL\n" + kRule +
                     "  CPU (média 3 leituras):      12.3%\n"
                     "  Memória Total:               15.6 GB\n"
                     "  Memória Livre:               3.0 GB\n"
                     "  Uso de Memória:              80.5%\n"
                     "  Plano de Energia:            -\n"
                     "  Eventos críticos (24h):      3 (categorização indisponível)\n"
                     "\n  [ Discos ]\n" +
                     kSub +
                     "  Drive      Total GB   Livre GB     Uso% Status\n"
                     "  /             100.0       10.0    90.0% CRITICO\n"
                     "  /home         200.2       20.1    89.9% ALERTA\n"
                     "  /srv/dados       50.0       40.0    79.9% OK\n"
                     "\n  [ Top 5 Processos — CPU ]\n" +
                     kSub +
                     "  Processo                         PID      Tempo CPU\n"
                     "  Conteúdo Web                     1234     10:21:00\n"
                     "  red fake                         7        00:00:01\n"
                     "\n  [ Top 5 Processos — RAM ]\n" +
                     kSub +
                     "  Processo                         PID      Memória\n"
                     "  firefox                          99       512 MB\n";
  EXPECT_EQ(f.result(), want);
}

TEST(HostInvPerfSection, EmptyListsOmitTables) {
  PerfInfo p;
  p.PowerPlan = "N/A (Linux)";
  txtFormatter f;
  writePerfSection(f, p);
  std::string out = f.result();
  EXPECT_NE(out.find("  Eventos críticos (24h):      0 (categorização indisponível)\n"), std::string::npos);
  EXPECT_NE(out.find("  Plano de Energia:            N/A (Linux)\n"), std::string::npos);
  EXPECT_EQ(out.find("[ "), std::string::npos);
}

}  // namespace
}  // namespace corvane
