#include "cli/run_table.h"
#include "report/build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/json_writer.h"
#include "base/text.h"
#include "cli/tlsquick.h"
#include "geoip/geoip.h"

namespace corvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kSiteURL = "https://ana:s3cret@www.exemplo.com.br:8443/loja";

// Collectors that log every call with its inputs, interleaved with the
// progress lines, and hand back small records the later rows feed on.
struct FakeRun {
  std::vector<std::string> log;
  // The pings start beside the quick look, on a thread of their own.
  std::mutex logMu;
  std::condition_variable pingsCalled;
  void note(std::string line) {
    std::lock_guard<std::mutex> lk(logMu);
    log.push_back(std::move(line));
  }
  NetInfo net;
  std::string publicIP = "203.0.113.7";
  Time stamp = std::chrono::system_clock::time_point(seconds(1700000000));
  Collectors col;
  RunHooks hooks;

  // A collector without inputs: logs its name, hands back an empty record.
  int speedMaxMB = -1;  // the cap the speed collector was called with

  template <typename R>
  std::function<R()> logged(const char* name) {
    return [this, name] {
      note(name);
      return R{};
    };
  }

  FakeRun() {
    net.DefaultGateway = "192.168.0.1";
    net.DNSServers = {"192.168.0.1", "8.8.8.8"};
    net.PrimaryAdapter = "eth0";
    VPNInfo vpn;
    vpn.Interface = "wg0";
    net.VPNs = {vpn};

    auto list = [](const std::vector<std::string>& v) { return "[" + join(v, " ") + "]"; };
    col.ensureDB = [this] { note("ensureDB"); };
    col.sysInfo = [this](std::string*) {
      note("sysInfo");
      SysInfo s;
      s.Hostname = "ws01";
      return s;
    };
    col.netInfo = [this](std::string*) {
      note("netInfo");
      return net;
    };
    col.pings = [this, list](const std::string& gw, const std::vector<std::string>& dns) {
      note("pings " + gw + " " + list(dns));
      pingsCalled.notify_all();
      return std::vector<PingResult>(1);
    };
    col.dns = [this] {
      note("dns");
      return std::vector<DnsResult>(1);
    };
    col.speed = [this](int maxMB) {
      speedMaxMB = maxMB;
      return logged<SpeedResult>("speed")();
    };
    col.tcp = [this] {
      note("tcp");
      return std::vector<TcpResult>(1);
    };
    col.traceroutes = [this] {
      note("traceroutes");
      return std::vector<TracerouteResult>(1);
    };
    col.perf = [this](std::string*) { return logged<PerfInfo>("perf")(); };
    col.security = [this](std::string*) { return logged<SecurityInfo>("security")(); };
    col.agents = logged<AgentsInfo>("agents");
    col.wan = [this](const std::string& dbPath) {
      note("wan " + dbPath);
      WANInfo w;
      w.PublicIP = publicIP;
      return w;
    };
    col.connectivity = [this, list](const std::vector<std::string>& dns) {
      note("connectivity " + list(dns));
      return ConnectivityInfo{};
    };
    col.hwExtra = logged<HWExtra>("hwExtra");
    col.mtu = [this](const std::string& adapter) {
      note("mtu " + adapter);
      return MTUResult{};
    };
    col.m365Health = logged<M365HealthInfo>("m365Health");
    col.tcpHealth = logged<TCPHealth>("tcpHealth");
    col.teamsVoIP = logged<TeamsVoIPResult>("teamsVoIP");
    col.mailProbes = logged<MailProbeBundle>("mailProbes");
    col.ipv6 = logged<IPv6Result>("ipv6");
    col.ntpDrift = logged<NTPDriftResult>("ntpDrift");
    col.natSTUN = logged<NATTypeResult>("natSTUN");
    col.urlTest = [this](const std::string& url, bool psi) {
      note("urlTest " + url + (psi ? " psi" : " nopsi"));
      URLTestResult r;
      r.URL = url;  // as the probe records it: with what was typed
      return r;
    };
    col.tlsAudit = [this](const std::string& host, int port) {
      note(strf("tlsAudit %s %d", host.c_str(), port));
      TLSAuditResult r;
      r.Host = host;
      r.Port = port;
      r.OverallGrade = "A";
      return r;
    };
    col.portCheck = [this](const std::string& host, const std::vector<int>& ports, Duration perPort) {
      note(strf("portCheck %s %zu %s", host.c_str(), ports.size(), goDuration(perPort).c_str()));
      return PortCheckResult{};
    };
    col.hostReach = [this](const std::string& target, const std::vector<VPNInfo>& vpns) {
      std::vector<std::string> names;
      for (const auto& v : vpns) names.push_back(v.Interface);
      note("hostReach " + target + " [" + join(names, " ") + "]");
      return HostReachResult{};
    };
    col.replay = [this, list](int it, int iv, const std::string& gw, const std::vector<std::string>& dns,
                              const std::string& url) {
      note(strf("replay %d %d ", it, iv) + gw + " " + list(dns) + " " + url);
      return ReplayInfo{};
    };
    col.exposure = [this](const std::string& ip) {
      note("exposure " + ip);
      return WANExposure{};
    };
    col.wifiScan = logged<WiFiScan>("wifiScan");
    col.quickLook = [this](const NetInfo& n) {
      note("quickLook " + n.DefaultGateway);
      return QuickLookResult{};
    };

    hooks.progress = [this](int pct, const std::string& text) { note(progressLine(pct, text)); };
    hooks.warn = [this](const std::string& line) { note("warn " + line); };
    hooks.clock = [this] { return stamp; };
  }

  DiagData walk(const RunRequest& req, const std::vector<const RunStep*>& steps = runSteps()) {
    return walkRun(steps, req, col, hooks);
  }
  // The percentages of the progress lines, blank-separated.
  std::string percents() const {
    std::string s;
    for (const auto& l : log)
      if (l.starts_with("[")) s += (s.empty() ? "" : " ") + trimSpace(l.substr(1, 3));
    return s;
  }
  bool called(const std::string& collector) const {
    for (const auto& l : log)
      if (l == collector || l.starts_with(collector + " ")) return true;
    return false;
  }
};

RunRequest everything() {
  RunRequest r;
  r.nome = "Ana";
  r.email = "ana@example.com";
  r.desc = "sem internet";
  r.url = kSiteURL;
  r.host = "fileserver.local:445";
  r.replay = 2;
  r.replayInterval = 30;
  return r;
}

// Every row in calling order: its line, then its collector with the inputs
// the earlier rows produced.
TEST(RunTable, WholeRunWalksEveryRowInOrderWithItsInputs) {
  FakeRun f;
  f.col.quickLook = [&f](const NetInfo& n) {
    // Pings that did not start beside the look leave this wait to time
    // out, and their line then follows the look's.
    std::unique_lock<std::mutex> lk(f.logMu);
    f.pingsCalled.wait_for(lk, seconds(10), [&] { return f.called("pings"); });
    lk.unlock();
    f.note("quickLook " + n.DefaultGateway);
    return QuickLookResult{};
  };
  f.walk(everything());
  const std::vector<std::string> want = {
      "[  0%] Iniciando diagnóstico...\n",
      "[  5%] Coletando informações do sistema...\n",
      "sysInfo",
      "[ 15%] Coletando informações de rede...\n",
      "netInfo",
      "[ 20%] Verificação rápida dos caminhos de rede...\n",
      // The pings start beside the look, with the network row's gateway
      // and resolvers (the look waits here until they have).
      "pings 192.168.0.1 [192.168.0.1 8.8.8.8]",
      "quickLook 192.168.0.1",
      "[ 20%] Verificando base de geolocalização...\n",
      "ensureDB",
      "[ 25%] Executando testes de ping...\n",
      "[ 45%] Resolvendo nomes DNS...\n",
      "dns",
      "[ 55%] Medindo velocidade de conexão...\n",
      "speed",
      "[ 65%] Testando conectividade TCP...\n",
      "tcp",
      "[ 72%] Executando traceroute...\n",
      "traceroutes",
      "[ 78%] Coletando métricas de desempenho...\n",
      "perf",
      "[ 88%] Coletando informações de segurança...\n",
      "security",
      "[ 92%] Verificando agentes de gerenciamento...\n",
      "agents",
      "[ 93%] Identificando conexão de saída...\n",
      "wan " + DBPath(),
      "[ 94%] Conectividade avançada (captive portal, DNS hijack, hosts)...\n",
      "connectivity [192.168.0.1 8.8.8.8]",
      "[ 95%] Coletando hardware suplementar (GPU, bateria, TPM, LUKS, updates)...\n",
      "hwExtra",
      "[ 96%] Listando extensões de navegador...\n",
      "[ 96%] Descobrindo MTU...\n",
      "mtu eth0",
      "[ 96%] Verificando status Microsoft 365...\n",
      "m365Health",
      "[ 96%] Estatísticas TCP do kernel...\n",
      "tcpHealth",
      "[ 97%] Probe Teams VoIP UDP 3478 (STUN)...\n",
      "teamsVoIP",
      "[ 97%] Sondas email M365 (SMTP/IMAP/POP3)...\n",
      "mailProbes",
      "[ 97%] Verificando IPv6...\n",
      "ipv6",
      "[ 97%] Verificando NTP drift...\n",
      "ntpDrift",
      "[ 97%] Detectando NAT type via STUN...\n",
      "natSTUN",
      "[ 97%] Analisando https://ana:***@www.exemplo.com.br:8443/loja...\n",
      "urlTest " + kSiteURL + " psi",
      "[ 97%] Auditoria TLS/SSL...\n",
      "tlsAudit www.exemplo.com.br 8443",
      "[ 97%] Verificando portas comuns...\n",
      "portCheck www.exemplo.com.br 0 0s",
      "[ 97%] Testando alcance ao host fileserver.local:445...\n",
      "hostReach fileserver.local:445 [wg0]",
      "[ 98%] Replay 2 rodadas a cada 30s...\n",
      "replay 2 30 192.168.0.1 [192.168.0.1 8.8.8.8] " + kSiteURL,
      "[ 98%] Verificando exposição na internet (Shodan)...\n",
      "exposure 203.0.113.7",
      "[ 98%] Verificando se é Domain Controller (AD)...\n",
      "[ 98%] Wi-Fi multi-AP scan + sticky client check...\n",
      "wifiScan",
      "[ 96%] Gerando relatório...\n",
  };
  EXPECT_EQ(f.log, want);
}

// The conditional rows: which lines appear, and which collectors run.
TEST(RunTable, ConditionalRowsFollowTheRequest) {
  const std::set<std::string> optional = {"urlTest", "tlsAudit", "portCheck", "hostReach", "replay", "exposure"};
  const std::string head = "0 5 15 20 20 25 45 55 65 72 78 88 92 93 94 95 96 96 96 96 97 97 97 97 97";
  struct Case {
    const char* name;
    RunRequest req;
    std::string publicIP;
    std::string wantPercents;
    std::set<std::string> wantCalled;
  };
  RunRequest url, host, replay1, replay2, psiOff;
  url.url = "https://www.exemplo.com.br";
  host.host = "10.0.0.5";
  replay1.replay = 1;
  replay2.replay = 2;
  psiOff.url = "www.exemplo.com.br";
  psiOff.pageSpeed = false;
  const Case cases[] = {
      {"no options", {}, "", head + " 98 98 98 96", {}},
      {"replay 1 is no replay", replay1, "", head + " 98 98 98 96", {}},
      {"replay 2", replay2, "", head + " 98 98 98 98 96", {"replay"}},
      {"host", host, "", head + " 97 98 98 98 96", {"hostReach"}},
      {"url", url, "", head + " 97 97 97 98 98 98 96", {"urlTest", "tlsAudit", "portCheck"}},
      {"url without pagespeed", psiOff, "", head + " 97 97 97 98 98 98 96", {"urlTest", "tlsAudit", "portCheck"}},
      {"public address known", {}, "198.51.100.9", head + " 98 98 98 96", {"exposure"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRun f;
    f.publicIP = c.publicIP;
    DiagData d = f.walk(c.req);
    EXPECT_EQ(f.percents(), c.wantPercents);
    for (const auto& name : optional) EXPECT_EQ(f.called(name), c.wantCalled.count(name) == 1) << name;
    // Skipped rows leave their records absent.
    EXPECT_EQ(d.URLTest.has_value(), c.wantCalled.count("urlTest") == 1);
    EXPECT_EQ(d.TLSAudit.has_value(), c.wantCalled.count("tlsAudit") == 1);
    EXPECT_EQ(d.PortCheck.has_value(), c.wantCalled.count("portCheck") == 1);
    EXPECT_EQ(d.HostReach.has_value(), c.wantCalled.count("hostReach") == 1);
    EXPECT_EQ(d.Replay.has_value(), c.wantCalled.count("replay") == 1);
    EXPECT_EQ(d.WANExposure.has_value(), c.wantCalled.count("exposure") == 1);
  }
  // The PageSpeed switch and a URL without a scheme reach their rows as given.
  FakeRun f;
  f.walk(psiOff);
  EXPECT_TRUE(f.called("urlTest www.exemplo.com.br nopsi"));
  EXPECT_TRUE(f.called("tlsAudit www.exemplo.com.br 443"));
}

// -skip: a skipped row prints no line and calls no collector (a skipped
// speed test sends nothing to the speed service); the record names the
// rows that would have run, and a row whose condition does not hold is not
// named.
TEST(RunTable, SkippedRowsRunNothingAndAreNamedInTheRecord) {
  FakeRun f;
  RunRequest req;
  req.skip = {"speed", "traceroute", "url-test"};  // no -url: url-test would not run anyway
  DiagData d = f.walk(req);
  EXPECT_FALSE(f.called("speed"));
  EXPECT_FALSE(f.called("traceroutes"));
  EXPECT_TRUE(f.called("tcp"));
  EXPECT_FALSE(d.Speed.has_value());
  EXPECT_EQ(d.Skipped, (std::vector<std::string>{"speed", "traceroute"}));
  EXPECT_EQ(f.percents(), "0 5 15 20 20 25 45 65 78 88 92 93 94 95 96 96 96 96 97 97 97 97 97 98 98 98 96");

  // The pings start beside the quick look only when their row will run.
  FakeRun noPings;
  req.skip = {"ping"};
  d = noPings.walk(req);
  EXPECT_TRUE(noPings.called("quickLook"));
  EXPECT_FALSE(noPings.called("pings"));
  EXPECT_TRUE(d.Pings.empty());
}

// -speed-max-mb reaches the speed collector as asked; without it, 0 (the
// collector's own default).
TEST(RunTable, SpeedCapReachesTheSpeedTest) {
  for (int cap : {0, 50}) {
    FakeRun f;
    RunRequest req;
    req.speedMaxMB = cap;
    f.walk(req);
    EXPECT_TRUE(f.called("speed"));
    EXPECT_EQ(f.speedMaxMB, cap);
  }
}

// Every row a user may skip has its place in the report, which says it was
// skipped; both lists name the same rows.
TEST(RunTable, EverySkippableRowIsShownSkippedInTheReport) {
  const auto rows = skippableSteps();
  std::set<std::string_view> cli(rows.begin(), rows.end());
  const auto& reported = reportedSkippableSteps();
  EXPECT_EQ(cli, std::set<std::string_view>(reported.begin(), reported.end()));
  EXPECT_EQ(cli.count("start") + cli.count("assemble") + cli.count("ad") + cli.count("browser-ext"), 0u);
  for (auto name : rows) {
    DiagData d;
    d.Skipped = {std::string(name)};
    const std::string text = RenderReport(d);
    EXPECT_NE(text.find("  Etapa pulada a pedido (-skip " + std::string(name) + ").\n"), std::string::npos) << name;
  }
  // The speed test skipped: its section in its place, saying so.
  DiagData d;
  d.Skipped = {"speed"};
  const std::string text = RenderReport(d);
  EXPECT_NE(text.find("  VELOCIDADE\n" + std::string(70, '=') + "\n  Etapa pulada a pedido (-skip speed).\n"),
            std::string::npos)
      << text;
}

// The last row hands over the record the report is built from.
TEST(RunTable, AssembledRecordCarriesRequestVersionTimeAndNoSecret) {
  FakeRun f;
  DiagData d = f.walk(everything());
  EXPECT_EQ(d.Nome, "Ana");
  EXPECT_EQ(d.Email, "ana@example.com");
  EXPECT_EQ(d.Descricao, "sem internet");
  EXPECT_EQ(d.Version, "4.0.0");
  EXPECT_EQ(d.GeneratedAt, f.stamp);
  ASSERT_TRUE(d.Sys && d.Net && d.WAN && d.URLTest && d.TLSAudit && d.AD && d.WiFiScan && d.MailProbe);
  EXPECT_EQ(d.Sys->Hostname, "ws01");
  EXPECT_EQ(d.Net->PrimaryAdapter, "eth0");
  EXPECT_EQ(d.AD->Note, "AD checks disponíveis apenas em Windows");
  EXPECT_EQ(d.URLTest->URL, "https://ana:***@www.exemplo.com.br:8443/loja");
  EXPECT_EQ(toJSON(d, 0).find("s3cret"), std::string::npos);
  // Left for the report to finish, or never filled on this platform.
  EXPECT_FALSE(d.MSPHealth || d.SeverityScore);
  EXPECT_TRUE(d.BrowserExt.empty());
  EXPECT_TRUE(d.ASNHopMap.empty());
}

// A hung collector that owns nothing of the test: it may outlive it.
SysInfo hungSys(std::string*) {
  std::this_thread::sleep_for(seconds(10));
  return SysInfo{};
}

TEST(RunTable, GuardedRowsFailAsTheirPolicySays) {
  struct Case {
    const char* name;
    GuardFailures policy;
    bool sysHangs;
    std::vector<std::string> wantWarn;
    std::optional<std::string> wantHost;  // the system record's host name; nullopt: no record
    std::string wantGateway;              // what the network record (and the ping row) got
  };
  const Case cases[] = {
      {"single run, system record times out", GuardFailures::Report, true, {"warn sysinfo: timeout após 100ms\n"},
       "desconhecido", "192.168.0.1"},
      {"single run, network collector fails", GuardFailures::Report, false, {"warn netinfo: no netlink\n"}, "ws01",
       ""},
      // A sample keeps quiet about errors, but names a collector that did
      // not answer.
      {"schedule sample, system record times out", GuardFailures::KeepSilently, true,
       {"warn sysinfo: timeout após 100ms\n"}, std::nullopt, "192.168.0.1"},
      {"schedule sample, network collector fails", GuardFailures::KeepSilently, false, {}, "ws01", "10.9.9.9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRun f;
    f.hooks.guard = milliseconds(100);
    f.hooks.onGuardFailure = c.policy;
    if (c.sysHangs) {
      f.col.sysInfo = hungSys;
    } else {
      f.col.netInfo = [](std::string* e) {
        *e = "no netlink";
        NetInfo partial;
        partial.DefaultGateway = "10.9.9.9";
        return partial;
      };
    }
    DiagData d = f.walk({}, runSteps({"sysinfo", "netinfo", "ping"}));
    std::vector<std::string> warns;
    for (const auto& l : f.log)
      if (l.starts_with("warn ")) warns.push_back(l);
    EXPECT_EQ(warns, c.wantWarn);
    EXPECT_EQ(d.Sys ? std::optional<std::string>(d.Sys->Hostname) : std::nullopt, c.wantHost);
    ASSERT_TRUE(d.Net.has_value());
    EXPECT_EQ(d.Net->DefaultGateway, c.wantGateway);
    const std::string pingCall = "pings " + c.wantGateway + " [";
    EXPECT_TRUE(std::any_of(f.log.begin(), f.log.end(), [&](const std::string& l) { return l.starts_with(pingCall); }))
        << join(f.log, "|");
  }
}

TEST(RunTable, SubsetsWalkTheirRowsOnly) {
  // A schedule sample: the light collectors in table order, then assembly.
  FakeRun f;
  RunRequest req;
  req.url = "https://www.exemplo.com.br";
  DiagData d = f.walk(req, runSteps(kScheduleSampleSteps));
  EXPECT_EQ(f.log, (std::vector<std::string>{
                       "[  5%] Coletando informações do sistema...\n",
                       "sysInfo",
                       "[ 15%] Coletando informações de rede...\n",
                       "netInfo",
                       "[ 25%] Executando testes de ping...\n",
                       "pings 192.168.0.1 [192.168.0.1 8.8.8.8]",
                       "[ 45%] Resolvendo nomes DNS...\n",
                       "dns",
                       "[ 97%] Analisando https://www.exemplo.com.br...\n",
                       "urlTest https://www.exemplo.com.br psi",
                       "[ 96%] Gerando relatório...\n",
                   }));
  EXPECT_EQ(d.GeneratedAt, f.stamp);
  EXPECT_FALSE(d.TLSAudit || d.Speed || d.WAN || d.AD);

  // Once before the samples: the database alone.
  FakeRun db;
  db.walk({}, runSteps(kScheduleStartSteps));
  EXPECT_EQ(db.log, (std::vector<std::string>{"[ 20%] Verificando base de geolocalização...\n", "ensureDB"}));

  // -tls: the audit of the target as typed, on the default port, with no
  // -url and no network record.
  FakeRun tls;
  RunRequest quick;
  quick.tlsTarget = "[::1]:8443";
  DiagData t = tls.walk(quick, runSteps(kTLSQuickSteps));
  EXPECT_EQ(tls.log, (std::vector<std::string>{"[ 97%] Auditoria TLS/SSL...\n", "tlsAudit [::1]:8443 443"}));
  ASSERT_TRUE(t.TLSAudit.has_value());
  EXPECT_FALSE(t.Net || t.Sys);
}

TEST(RunTable, SubsetNamesAreRowsAndUnknownNamesAreRefused) {
  std::set<std::string> names;
  for (const RunStep& s : runTable()) EXPECT_TRUE(names.insert(s.name).second) << "duplicate row " << s.name;
  for (const auto* subset : {&kScheduleStartSteps, &kScheduleSampleSteps, &kTLSQuickSteps})
    for (std::string_view n : *subset) EXPECT_EQ(names.count(std::string(n)), 1u) << n;
  EXPECT_THROW(runSteps({"sysinfo", "sys-info"}), std::invalid_argument);
  // The order is the table's, whatever order the names come in.
  auto picked = runSteps({"dns", "sysinfo"});
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_STREQ(picked[0]->name, "sysinfo");
  EXPECT_STREQ(picked[1]->name, "dns");
}

TEST(ProgressLine, PercentRightAlignedInThreeColumns) {
  EXPECT_EQ(progressLine(0, "Iniciando diagnóstico..."), "[  0%] Iniciando diagnóstico...\n");
  EXPECT_EQ(progressLine(96, "x"), "[ 96%] x\n");
  EXPECT_EQ(progressLine(100, "Diagnóstico concluído."), "[100%] Diagnóstico concluído.\n");
}

// The quick mode prints the audit alone: no progress line, no other
// collector (the fakes of every other row are empty and would throw).
TEST(TLSQuick, AuditOnlyWithItsExitStatus) {
  struct Case {
    const char* name;
    bool json;
    std::string grade, error;
    int wantStatus;
    std::string wantErr;
  };
  const Case cases[] = {
      {"json with a grade", true, "A", "", 0, ""},
      {"text with a grade", false, "B", "", 0, ""},
      {"no grade, no reason", false, "", "", 1, "corvane-cli -tls: sem nota\n"},
      {"no grade, with the reason", true, "", "dial tcp: connection refused", 1,
       "corvane-cli -tls: dial tcp: connection refused\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    Collectors col;
    col.tlsAudit = [&](const std::string& host, int port) {
      calls.push_back(strf("%s %d", host.c_str(), port));
      TLSAuditResult r;
      r.Host = "localhost";
      r.Port = 8443;
      r.OverallGrade = c.grade;
      r.Error = c.error;
      return r;
    };
    Options o;
    o.TLS = "localhost:8443";
    o.JSON = c.json;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runTLSQuick(o, col);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.wantStatus);
    EXPECT_EQ(err, c.wantErr);
    EXPECT_EQ(calls, std::vector<std::string>{"localhost:8443 443"});
    EXPECT_EQ(out.find("%]"), std::string::npos) << out;
    if (c.json) {
      EXPECT_TRUE(out.starts_with("{\n  \"host\": \"localhost\",\n  \"port\": 8443,")) << out;
      EXPECT_TRUE(out.ends_with("}\n"));
    } else {
      EXPECT_NE(out.find("AUDITORIA TLS/SSL — localhost"), std::string::npos) << out;
    }
  }
}

}  // namespace
}  // namespace corvane
