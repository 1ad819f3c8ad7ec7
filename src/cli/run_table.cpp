#include "cli/run_table.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/url.h"
#include "base/userinfo.h"
#include "cli/report_run.h"
#include "collect/audit/protocols.h"
#include "collect/host/hostinv.h"
#include "collect/netpath/netpath.h"
#include "collect/netpath/tcphealth.h"
#include "collect/web/connectivity.h"
#include "collect/web/m365.h"
#include "collect/web/mtu.h"
#include "collect/web/quicklook.h"
#include "collect/web/speed.h"
#include "collect/web/urltest.h"
#include "collect/wifi/wifi.h"
#include "geoip/geoip.h"
#include "net/pathhints.h"

namespace corvane {

Collectors liveCollectors() {
  Collectors c;
  c.ensureDB = [] { EnsureDBBlocking(); };
  c.sysInfo = [](std::string* e) { return GetSysInfo(e); };
  c.netInfo = [](std::string* e) { return GetNetInfo(e); };
  c.pings = [](const std::string& gw, const std::vector<std::string>& dns) { return RunPingTests(gw, dns); };
  c.dns = [] { return RunDNSTests(); };
  c.speed = [](int maxMB) { return RunSpeedTest(maxMB); };
  c.tcp = [] { return RunTCPTests(); };
  c.traceroutes = [] { return RunTraceroutes(); };
  c.perf = [](std::string* e) { return GetPerfInfo(e); };
  c.security = [](std::string* e) { return GetSecurityInfo(e); };
  c.agents = [] { return GetAgentsInfo(); };
  c.wan = [](const std::string& dbPath) { return GetWANInfo(dbPath); };
  c.connectivity = [](const std::vector<std::string>& dns) { return RunConnectivityChecks(dns); };
  c.hwExtra = [] { return GetHWExtra(); };
  c.mtu = [](const std::string& adapter) { return GetMTUInfo(adapter); };
  c.m365Health = [] { return GetM365Health(); };
  // The counters grow for every connection of the machine since boot; the
  // run's verdict is about the run, so they are read at its start too.
  auto tcpStart = std::make_shared<std::optional<TCPCounters>>();
  c.runStart = [tcpStart] { *tcpStart = readTCPCounters(); };
  c.tcpHealth = [tcpStart] { return GetTCPHealth(*tcpStart); };
  c.teamsVoIP = [] { return RunTeamsVoIPProbe(); };
  c.mailProbes = [] { return RunMailProbeBundle(); };
  c.ipv6 = [] { return RunIPv6Probe(); };
  c.ntpDrift = [] { return RunNTPDriftProbe(); };
  c.natSTUN = [] { return RunSTUNProbe(); };
  c.urlTest = [](const std::string& url, bool psi) { return RunURLTest(url, psi); };
  c.tlsAudit = [](const std::string& host, int port) { return RunTLSAudit(host, port); };
  c.portCheck = [](const std::string& host, const std::vector<int>& ports, Duration perPort) {
    return RunPortCheck(host, ports, perPort);
  };
  c.hostReach = [](const std::string& target, const std::vector<VPNInfo>& vpns) {
    return RunHostReach(target, vpns);
  };
  c.replay = [](int iterations, int intervalSec, const std::string& gw, const std::vector<std::string>& dns,
                const std::string& url) {
    // The replay's samples repeat the URL test when a URL is given.
    ReplayHooks hooks;
    hooks.urlTest = RunURLTest;
    return RunReplay(iterations, intervalSec, gw, dns, url, hooks);
  };
  c.exposure = [](const std::string& ip) { return GetShodanExposure(ip); };
  c.wifiScan = [] { return CollectWiFiScan(); };
  c.quickLook = [](const NetInfo& n) { return RunQuickLook(n); };
  return c;
}

bool RunContext::plans(std::string_view step) const {
  return std::find(planned.begin(), planned.end(), step) != planned.end();
}

const NetInfo& RunContext::net() const {
  static const NetInfo none;
  return d.Net ? *d.Net : none;
}

namespace {

std::function<std::string(const RunRequest&)> say(const char* text) {
  return [text](const RunRequest&) { return std::string(text); };
}

bool withURL(const RunRequest& r) { return !r.url.empty(); }
// The audit runs with -url like its neighbours, or with -tls, whose quick
// mode walks this row alone.
bool withAuditTarget(const RunRequest& r) { return !r.url.empty() || !r.tlsTarget.empty(); }
bool withHost(const RunRequest& r) { return !r.host.empty(); }
// One round shows nothing about intermittence: 0 and 1 both mean no replay.
bool withReplay(const RunRequest& r) { return r.replay >= 2; }

// The audit and the port check look at the host (and port) that the URL
// test reached, read from the URL the same way; -tls names its own target.
struct SiteTarget {
  std::string host;
  int port = 443;
};
SiteTarget siteOf(const RunRequest& r) {
  if (!r.tlsTarget.empty()) return {r.tlsTarget, 443};
  URLTarget site = splitURLTarget(r.url);
  return {site.host.empty() ? r.url : site.host, site.port > 0 ? site.port : 443};
}

void collectSys(RunContext& c) {
  auto sys = c.hooks.guarded->sys.run(c.hooks.guard, c.col.sysInfo);
  if (sys.value) {
    c.d.Sys = std::move(sys.value);
    return;
  }
  if (c.hooks.warn) c.hooks.warn("sysinfo: " + sys.error + "\n");
  if (c.hooks.onGuardFailure == GuardFailures::KeepSilently) return;
  SysInfo unknown;
  unknown.Hostname = "desconhecido";
  c.d.Sys = unknown;
}

void collectNet(RunContext& c) {
  auto net = c.hooks.guarded->net.run(c.hooks.guard, c.col.netInfo);
  if (c.hooks.onGuardFailure == GuardFailures::KeepSilently) {
    if (!net.value && c.hooks.warn) c.hooks.warn("netinfo: " + net.error + "\n");
    c.d.Net = net.value ? std::move(*net.value) : NetInfo{};
    return;
  }
  if (!net.error.empty() || !net.value) {
    if (c.hooks.warn) c.hooks.warn("netinfo: " + net.error + "\n");
    c.d.Net = NetInfo{};
    return;
  }
  c.d.Net = std::move(net.value);
}

// The record as the run hands it to the report: the credentials typed into
// -url masked everywhere (the URL test used them, no output may carry them),
// then the requester's details as given, the version and the time.
void assemble(RunContext& c) {
  hideURLPassword(c.d, c.req.url);
  c.d.Nome = c.req.nome;
  c.d.Email = c.req.email;
  c.d.Descricao = c.req.desc;
  c.d.Version = kVersion;
  c.d.GeneratedAt = c.hooks.clock();
}

}  // namespace

// Percentages and texts are what users and support staff have learnt to
// read, odd ones included: the browser-extension row collects nothing on
// this platform but keeps its line, and the last row drops back to 96.
const std::vector<RunStep>& runTable() {
  static const std::vector<RunStep> table = {
      {"start", 0, say("Iniciando diagnóstico..."), nullptr,
       [](RunContext& c) {
         if (c.col.runStart) c.col.runStart();
       }},
      // Only these two readers of the live system run under the guard: a
      // stuck mount or a wedged netlink socket must not hang the run.
      {"sysinfo", 5, say("Coletando informações do sistema..."), nullptr, collectSys},
      {"netinfo", 15, say("Coletando informações de rede..."), nullptr, collectNet},
      // A few seconds that learn which ways out answer: the probes below are
      // bounded by it, and the report names the broken layer from it.
      {"quick-look", 20, say("Verificação rápida dos caminhos de rede..."), nullptr,
       [](RunContext& c) {
         if (!c.col.quickLook) return;
         // The pings take twenty seconds whatever the look finds, so they
         // start beside it; each waits only until the look has heard its
         // own way answer, or has ended and set the hints.
         struct EndOfLook {
           ~EndOfLook() { net::releasePathHints(); }
         } endOfLook;
         if (c.col.pings && c.plans("ping")) {
           net::holdPathHints();
           c.earlyPings = std::async(std::launch::async, [&col = c.col, gw = c.net().DefaultGateway,
                                                          dns = c.net().DNSServers] { return col.pings(gw, dns); });
         }
         c.d.QuickLook = c.col.quickLook(c.net());
         net::setPathHints(pathHintsFrom(*c.d.QuickLook));
       }},
      // After the quick look, so that on a dead way the database check costs a
      // second, not its whole limit. Only the WAN row reads the database.
      {"geoip-db", 20, say("Verificando base de geolocalização..."), nullptr,
       [](RunContext& c) { c.col.ensureDB(); }},
      {"ping", 25, say("Executando testes de ping..."), nullptr,
       [](RunContext& c) {
         c.d.Pings = c.earlyPings.valid() ? c.earlyPings.get()
                                          : c.col.pings(c.net().DefaultGateway, c.net().DNSServers);
       }},
      {"dns", 45, say("Resolvendo nomes DNS..."), nullptr, [](RunContext& c) { c.d.DNS = c.col.dns(); }},
      {"speed", 55, say("Medindo velocidade de conexão..."), nullptr,
       [](RunContext& c) { c.d.Speed = c.col.speed(c.req.speedMaxMB); }},
      {"tcp", 65, say("Testando conectividade TCP..."), nullptr, [](RunContext& c) { c.d.TCP = c.col.tcp(); }},
      {"traceroute", 72, say("Executando traceroute..."), nullptr,
       [](RunContext& c) { c.d.Traces = c.col.traceroutes(); }},
      {"perf", 78, say("Coletando métricas de desempenho..."), nullptr,
       [](RunContext& c) {
         std::string ignored;  // the record carries its own notes
         c.d.Perf = c.col.perf(&ignored);
       }},
      {"security", 88, say("Coletando informações de segurança..."), nullptr,
       [](RunContext& c) {
         std::string ignored;
         c.d.Sec = c.col.security(&ignored);
       }},
      {"agents", 92, say("Verificando agentes de gerenciamento..."), nullptr,
       [](RunContext& c) { c.d.Agents = c.col.agents(); }},
      {"wan", 93, say("Identificando conexão de saída..."), nullptr,
       [](RunContext& c) { c.d.WAN = c.col.wan(DBPath()); }},
      {"connectivity", 94, say("Conectividade avançada (captive portal, DNS hijack, hosts)..."), nullptr,
       [](RunContext& c) { c.d.Connectivity = c.col.connectivity(c.net().DNSServers); }},
      {"hwextra", 95, say("Coletando hardware suplementar (GPU, bateria, TPM, LUKS, updates)..."), nullptr,
       [](RunContext& c) { c.d.HW = c.col.hwExtra(); }},
      {"browser-ext", 96, say("Listando extensões de navegador..."), nullptr, nullptr},
      {"mtu", 96, say("Descobrindo MTU..."), nullptr,
       [](RunContext& c) { c.d.MTU = c.col.mtu(c.net().PrimaryAdapter); }},
      {"m365", 96, say("Verificando status Microsoft 365..."), nullptr,
       [](RunContext& c) { c.d.M365Health = c.col.m365Health(); }},
      {"tcp-health", 96, say("Estatísticas TCP do kernel..."), nullptr,
       [](RunContext& c) { c.d.TCPHealth = c.col.tcpHealth(); }},
      {"teams-voip", 97, say("Probe Teams VoIP UDP 3478 (STUN)..."), nullptr,
       [](RunContext& c) { c.d.TeamsVoIP = c.col.teamsVoIP(); }},
      {"mail", 97, say("Sondas email M365 (SMTP/IMAP/POP3)..."), nullptr,
       [](RunContext& c) { c.d.MailProbe = c.col.mailProbes(); }},
      {"ipv6", 97, say("Verificando IPv6..."), nullptr, [](RunContext& c) { c.d.IPv6 = c.col.ipv6(); }},
      {"ntp", 97, say("Verificando NTP drift..."), nullptr, [](RunContext& c) { c.d.NTPDrift = c.col.ntpDrift(); }},
      {"nat-stun", 97, say("Detectando NAT type via STUN..."), nullptr,
       [](RunContext& c) { c.d.NATSTUN = c.col.natSTUN(); }},
      // The URL as typed may carry a password: the progress line never shows it.
      {"url-test", 97, [](const RunRequest& r) { return "Analisando " + redactURLPassword(r.url) + "..."; }, withURL,
       [](RunContext& c) { c.d.URLTest = c.col.urlTest(c.req.url, c.req.pageSpeed); }},
      {"tls-audit", 97, say("Auditoria TLS/SSL..."), withAuditTarget,
       [](RunContext& c) {
         const SiteTarget t = siteOf(c.req);
         c.d.TLSAudit = c.col.tlsAudit(t.host, t.port);
       }},
      // No port list and no limit: the probe's own defaults.
      {"port-check", 97, say("Verificando portas comuns..."), withURL,
       [](RunContext& c) { c.d.PortCheck = c.col.portCheck(siteOf(c.req).host, {}, Duration{0}); }},
      {"host-reach", 97, [](const RunRequest& r) { return "Testando alcance ao host " + r.host + "..."; }, withHost,
       [](RunContext& c) { c.d.HostReach = c.col.hostReach(c.req.host, c.net().VPNs); }},
      {"replay", 98,
       [](const RunRequest& r) { return strf("Replay %d rodadas a cada %ds...", r.replay, r.replayInterval); },
       withReplay,
       [](RunContext& c) {
         c.d.Replay = c.col.replay(c.req.replay, c.req.replayInterval, c.net().DefaultGateway, c.net().DNSServers,
                                   c.req.url);
       }},
      // The line is always written; the lookup needs a public address.
      {"exposure", 98, say("Verificando exposição na internet (Shodan)..."), nullptr,
       [](RunContext& c) {
         if (c.d.WAN && !c.d.WAN->PublicIP.empty()) c.d.WANExposure = c.col.exposure(c.d.WAN->PublicIP);
       }},
      // Domain-controller checks exist only on Windows: the record says so.
      {"ad", 98, say("Verificando se é Domain Controller (AD)..."), nullptr,
       [](RunContext& c) {
         ADInfo ad;
         ad.Note = "AD checks disponíveis apenas em Windows";
         c.d.AD = ad;
       }},
      {"wifi", 98, say("Wi-Fi multi-AP scan + sticky client check..."), nullptr,
       [](RunContext& c) {
         WiFiScan scan = c.col.wifiScan();
         AnalyzeWiFiScan(scan);
         c.d.WiFiScan = std::move(scan);
       }},
      {"assemble", 96, say("Gerando relatório..."), nullptr, assemble},
  };
  return table;
}

std::vector<const RunStep*> runSteps() {
  std::vector<const RunStep*> all;
  for (const RunStep& s : runTable()) all.push_back(&s);
  return all;
}

std::vector<const RunStep*> runSteps(const std::vector<std::string_view>& names) {
  for (std::string_view n : names) {
    const auto& t = runTable();
    if (std::none_of(t.begin(), t.end(), [&](const RunStep& s) { return n == s.name; }))
      throw std::invalid_argument("no run step named " + std::string(n));
  }
  std::vector<const RunStep*> picked;
  for (const RunStep& s : runTable())
    if (std::find(names.begin(), names.end(), std::string_view(s.name)) != names.end()) picked.push_back(&s);
  return picked;
}

std::vector<std::string_view> skippableSteps() {
  std::vector<std::string_view> out;
  for (const RunStep& s : runTable()) {
    const std::string_view n = s.name;
    if (s.act && n != "start" && n != "assemble" && n != "ad") out.push_back(n);
  }
  return out;
}

DiagData walkRun(const std::vector<const RunStep*>& steps, const RunRequest& req, const Collectors& col,
                 const RunHooks& hooks) {
  DiagData d;
  RunContext ctx{req, col, hooks, d, {}, {}};
  // What one walk's quick look learnt bounds that walk alone.
  struct HintsOfThisWalk {
    HintsOfThisWalk() { net::setPathHints({}); }
    ~HintsOfThisWalk() { net::setPathHints({}); }
  } hints;
  auto walked = [&](const RunStep* s) {
    if (s->when && !s->when(req)) return false;
    return std::find(req.skip.begin(), req.skip.end(), s->name) == req.skip.end();
  };
  for (const RunStep* s : steps)
    if (walked(s)) ctx.planned.push_back(s->name);
  for (const RunStep* s : steps) {
    if (s->when && !s->when(req)) continue;
    // Left out on request: no progress line, no collector, and the record
    // says so (the report shows it in the step's section).
    if (std::find(req.skip.begin(), req.skip.end(), s->name) != req.skip.end()) {
      d.Skipped.push_back(s->name);
      continue;
    }
    if (hooks.progress) hooks.progress(s->percent, s->text(req));
    if (s->act) s->act(ctx);
  }
  return d;
}

std::string progressLine(int percent, const std::string& text) {
  return strf("[%3d%%] %s\n", percent, text.c_str());
}

}  // namespace corvane
