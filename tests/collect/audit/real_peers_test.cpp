// The probes against real servers from Debian (chrony answering NTP, coturn
// answering STUN Binding), each started by the test inside a private network
// namespace. Skipped where the server is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/text.h"
#include "collect/cmd.h"
#include "collect/loopback_servers.h"
#include "collect/audit/ntp_probe.h"
#include "collect/audit/stun_probe.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Starts a server in the current (namespaced) process tree, output discarded.
pid_t spawn(const std::string& path, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int st = 0;
  waitpid(pid, &st, 0);
}

TEST(SockRealPeers, ChronyAnswersTheNTPProbe) {
  std::string chronyd = lookPath("chronyd");
  if (chronyd.empty()) GTEST_SKIP() << "chronyd not installed";
  char dirTmpl[] = "/tmp/corvane_chrony_XXXXXX";
  ASSERT_NE(mkdtemp(dirTmpl), nullptr);
  std::string dir = dirTmpl;
  const int port = 12323;
  {
    std::ofstream conf(dir + "/chrony.conf");
    conf << "port " << port << "\nbindaddress 127.0.0.1\nlocal stratum 8\nallow 127.0.0.1\ncmdport 0\n"
         << "pidfile " << dir << "/chronyd.pid\ndriftfile " << dir << "/drift\n";
  }
  std::string out = corvane::testing::runInNetns([&] {
    // -x: serve time without touching the clock of this machine.
    pid_t pid = spawn(chronyd, {"-x", "-d", "-u", "root", "-f", dir + "/chrony.conf"});
    NTPServerProbe p;
    for (int i = 0; i < 50 && !p.Reachable; ++i) {
      p = probeNTPServer("127.0.0.1", port, 1s, 200ms);
      if (!p.Reachable) std::this_thread::sleep_for(100ms);
    }
    NTPDriftResult all = runNTPDriftProbe({{"127.0.0.1", port}}, 1s, 2s);
    stop(pid);
    return strf("%d|%d|%s|%.6f|%d|%.6f", p.Reachable, p.Stratum, p.Error.c_str(), p.OffsetSec, all.AnyReachable,
                all.MaxAbsOffsetSec);
  });
  std::filesystem::remove_all(dir);
  auto f = split(out, "|");
  ASSERT_EQ(f.size(), 6u) << out;
  EXPECT_EQ(f[0], "1") << out;
  EXPECT_EQ(f[1], "8") << out;  // "local stratum 8"
  EXPECT_EQ(f[2], "") << out;
  // Same machine, same clock: the offset is the measurement error alone.
  EXPECT_LT(std::fabs(std::stod(f[3])), 0.25) << out;
  EXPECT_EQ(f[4], "1") << out;
  EXPECT_LT(std::stod(f[5]), 0.25) << out;
}

TEST(SockRealPeers, CoturnAnswersBothSTUNProbes) {
  std::string turnserver = lookPath("turnserver");
  if (turnserver.empty()) GTEST_SKIP() << "coturn not installed";
  const int port = 13478;
  std::string out = corvane::testing::runInNetns([&] {
    pid_t pid = spawn(turnserver, {"-n", "--listening-ip=127.0.0.1", "--listening-port=" + std::to_string(port),
                                   "--no-tls", "--no-dtls", "--stun-only", "--no-cli", "--log-file=stdout"});
    std::string server = "127.0.0.1:" + std::to_string(port);
    NATTypeResult nat;
    for (int i = 0; i < 50 && !nat.Reachable; ++i) {
      nat = runSTUNProbe(server, 1s, 200ms);
      if (!nat.Reachable) std::this_thread::sleep_for(100ms);
    }
    TeamsVoIPResult teams = runTeamsVoIPProbe({server}, {1s, 1s, 2s});
    stop(pid);
    return strf("%d|%s|%s|%s|%s|%d|%s|%d|%s", nat.Reachable, nat.NATType.c_str(), nat.MappedAddress.c_str(),
                nat.LocalAddress.c_str(), nat.Error.c_str(), teams.STUNReachable, teams.PublicIP.c_str(),
                teams.PublicPort, teams.STUNServer.c_str());
  });
  auto f = split(out, "|");
  ASSERT_EQ(f.size(), 9u) << out;
  EXPECT_EQ(f[0], "1") << out;
  EXPECT_EQ(f[1], "open") << out;  // the server sees our own loopback address
  EXPECT_EQ(f[2], f[3]) << out;
  EXPECT_EQ(f[4], "") << out;
  EXPECT_EQ(f[5], "1") << out;
  EXPECT_EQ(f[6], "127.0.0.1") << out;
  EXPECT_GT(std::stoi(f[7]), 0) << out;
  EXPECT_EQ(f[8], "127.0.0.1:" + std::to_string(port)) << out;
}

}  // namespace
}  // namespace corvane
