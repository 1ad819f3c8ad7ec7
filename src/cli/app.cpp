#include "cli/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "autoupdate/autoupdate.h"
#include "base/cleanup.h"
#include "base/files.h"
#include "base/text.h"
#include "base/url.h"
#include "base/userinfo.h"
#include "cli/console.h"
#include "cli/delivery.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "cli/timeout.h"
#include "cli/tlsquick.h"
#include "collect/hostinv.h"
#include "collect/m365.h"
#include "collect/netpath.h"
#include "collect/protocols.h"
#include "collect/sockets.h"
#include "collect/web.h"
#include "collect/wifi.h"
#include "geoip/geoip.h"
#include "cli/report_run.h"

namespace corvane {

namespace {

constexpr auto kGuard = std::chrono::seconds(15);

class Run {
 public:
  explicit Run(const Options& o) : o_(o) {}

  DiagData collect();

 private:
  void progress(int pct, const std::string& msg) {
    if (!o_.JSON) out(strf("[%3d%%] %s\n", pct, msg.c_str()));
  }
  const Options& o_;
};

DiagData Run::collect() {
  DiagData d;

  progress(0, "Iniciando diagnóstico...");
  progress(2, "Verificando base de geolocalização...");
  EnsureDBBlocking();

  progress(5, "Coletando informações do sistema...");
  auto sys = withTimeout<SysInfo>(kGuard, [](std::string* e) { return GetSysInfo(e); });
  if (!sys.value) {
    errOut("sysinfo: " + sys.error + "\n");
    SysInfo unknown;
    unknown.Hostname = "desconhecido";
    d.Sys = unknown;
  } else {
    d.Sys = std::move(sys.value);
  }

  progress(15, "Coletando informações de rede...");
  auto net = withTimeout<NetInfo>(kGuard, [](std::string* e) { return GetNetInfo(e); });
  if (!net.error.empty() || !net.value) {
    errOut("netinfo: " + net.error + "\n");
    d.Net = NetInfo{};
  } else {
    d.Net = std::move(net.value);
  }
  const NetInfo& n = *d.Net;

  progress(25, "Executando testes de ping...");
  d.Pings = RunPingTests(n.DefaultGateway, n.DNSServers);
  progress(45, "Resolvendo nomes DNS...");
  d.DNS = RunDNSTests();
  progress(55, "Medindo velocidade de conexão...");
  d.Speed = RunSpeedTest();
  progress(65, "Testando conectividade TCP...");
  d.TCP = RunTCPTests();
  progress(72, "Executando traceroute...");
  d.Traces = RunTraceroutes();
  progress(78, "Coletando métricas de desempenho...");
  {
    std::string e;
    d.Perf = GetPerfInfo(&e);
  }
  progress(88, "Coletando informações de segurança...");
  {
    std::string e;
    d.Sec = GetSecurityInfo(&e);
  }
  progress(92, "Verificando agentes de gerenciamento...");
  d.Agents = GetAgentsInfo();
  progress(93, "Identificando conexão de saída...");
  d.WAN = GetWANInfo(DBPath());
  progress(94, "Conectividade avançada (captive portal, DNS hijack, hosts)...");
  d.Connectivity = RunConnectivityChecks(n.DNSServers);
  progress(95, "Coletando hardware suplementar (GPU, bateria, TPM, BitLocker, updates)...");
  d.HW = GetHWExtra();
  progress(96, "Listando extensões de navegador...");
  progress(96, "Descobrindo MTU...");
  d.MTU = GetMTUInfo(n.PrimaryAdapter);
  progress(96, "Verificando status Microsoft 365...");
  d.M365Health = GetM365Health();
  progress(96, "Estatísticas TCP do kernel...");
  d.TCPHealth = GetTCPHealth();
  progress(97, "Probe Teams VoIP UDP 3478 (STUN)...");
  d.TeamsVoIP = RunTeamsVoIPProbe();
  progress(97, "Sondas email M365 (SMTP/IMAP/POP3)...");
  d.MailProbe = RunMailProbeBundle();
  progress(97, "Verificando IPv6...");
  d.IPv6 = RunIPv6Probe();
  progress(97, "Verificando NTP drift...");
  d.NTPDrift = RunNTPDriftProbe();
  progress(97, "Detectando NAT type via STUN...");
  d.NATSTUN = RunSTUNProbe();
  if (!o_.URL.empty()) {
    progress(97, "Analisando " + redactURLPassword(o_.URL) + "...");
    d.URLTest = RunURLTest(o_.URL, !o_.NoPageSpeed);
    // The audit and the port check look at the host (and port) that the URL
    // test reached, read from the URL the same way.
    URLTarget site = splitURLTarget(o_.URL);
    std::string siteHost = site.host.empty() ? o_.URL : site.host;
    progress(97, "Auditoria TLS/SSL...");
    d.TLSAudit = RunTLSAudit(siteHost, site.port > 0 ? site.port : 443);
    progress(97, "Verificando portas comuns...");
    d.PortCheck = RunPortCheck(siteHost, {}, Duration{0});
  }
  if (!o_.Host.empty()) {
    progress(97, "Testando alcance ao host " + o_.Host + "...");
    d.HostReach = RunHostReach(o_.Host, n.VPNs);
  }
  if (o_.Replay >= 2) {
    progress(98, strf("Replay %d rodadas a cada %ds...", o_.Replay, o_.ReplayInterval));
    ReplayHooks hooks;
    hooks.urlTest = RunURLTest;
    d.Replay = RunReplay(o_.Replay, o_.ReplayInterval, n.DefaultGateway, n.DNSServers, o_.URL, hooks);
  }
  progress(98, "Verificando exposição na internet (Shodan)...");
  if (d.WAN && !d.WAN->PublicIP.empty()) d.WANExposure = GetShodanExposure(d.WAN->PublicIP);
  progress(98, "Verificando se é Domain Controller (AD)...");
  ADInfo ad;
  ad.Note = "AD checks disponíveis apenas em Windows";
  d.AD = ad;
  progress(98, "Wi-Fi multi-AP scan + sticky client check...");
  WiFiScan scan = CollectWiFiScan();
  AnalyzeWiFiScan(scan);
  d.WiFiScan = std::move(scan);
  progress(96, "Gerando relatório...");

  hideURLPassword(d, o_.URL);
  d.Nome = o_.Nome;
  d.Email = o_.Email;
  d.Descricao = o_.Desc;
  d.Version = kVersion;
  d.GeneratedAt = now();
  return d;
}

int runOnce(const std::vector<std::string>& args);

}  // namespace

int runMain(const std::vector<std::string>& args) {
  cleanup::installSignalHandlers();
  int rc = runOnce(args);
  // Output that never reached standard output (a full disk, a closed pipe)
  // is a failed run, whatever was done before.
  if (int e = stdoutError().load(); e != 0) {
    errOut("saída padrão: " + errnoText(e) + "\n");
    return 1;
  }
  return rc;
}

namespace {

int runOnce(const std::vector<std::string>& args) {
  Options o;
  std::string perr, diag;
  if (!parseOptions(args, o, &perr, &diag)) {
    errOut(diag);
    errOut("corvane cli: " + perr + "\n");
    return 1;
  }

  // Answered before the update check: packaging scripts and support staff
  // ask for the version on machines that may have no network at all.
  if (o.Version) {
    out(std::string("corvane-cli ") + kVersion + "\n");
    return 0;
  }

  // Quick TLS mode: the audit alone, no update check, no other collector.
  if (!o.TLS.empty()) return runTLSQuick(o);

  if (!o.NoAutoUpdate) {
    // This build runs on Linux: the Download line must offer the Linux build.
    CheckResult r = Check(kVersion, kPlatformKey);
    if (r.UpdateAvailable) errOut(FormatNotice(r));
  }

  if (o.SendZuq && o.Phone.empty()) {
    errOut("erro: -phone é obrigatório com -send-zuq\n");
    return 1;
  }

  if (o.ScheduleHours > 0) {
    runScheduleMode(o.ScheduleHours, o.ScheduleOut, o.URL, !o.NoPageSpeed, o.Metrics);
    return 0;
  }

  if (!o.JSON && !IsCurrentProcessElevated()) {
    // The one text of ours that carries escapes (its colour): written raw.
    writeRaw(stderr, "\033[31m[!] Executando SEM privilegios de administrador.\033[0m\n");
    errOut("    Coletas degradadas: SMART do disco, BitLocker detalhado, dirty bit, alguns eventos do Windows.\n");
    errOut("    Para coleta completa: feche e reabra a partir de um terminal elevado (Run as administrator).\n");
    errOut("\n");
  }

  const Time started = now();
  Run run(o);
  DiagData d = run.collect();
  std::string report = Build(d);
  const MetricsRun timing{started, std::chrono::duration_cast<Duration>(now() - started)};

  if (o.Share) {
    ShareLinkResult share = PrepareShareLink(d, !o.NoAnonymize);
    if (!share.Error.empty()) {
      errOut("share: erro preparando payload: " + share.Error + "\n");
    } else {
      std::string uerr;
      std::string link = uploadShareToR2(share.Hash, share.JSON, &uerr);
      if (!uerr.empty()) {
        errOut("share: upload R2 falhou: " + uerr + "\n");
      } else {
        errOut("\n🔗 Link compartilhável (válido 7d): " + link + "\n");
        if (share.Anonymized) errOut("   (payload anonimizado — use -no-anonymize para link sem redação)\n");
      }
    }
  }

  auto zuq = [&] {
    if (o.SendZuq)
      sendToZuq(d.Nome, d.Email, o.Phone, report, redactURLPassword(o.URL), o.Analyst, d.SeverityScore, d.Sys, d.Sec, d.WAN);
  };

  // -html and -metrics, beside whichever output mode runs.
  auto extras = [&] { writeRunOutputs(o, d, report, timing, o.JSON); };

  if (o.JSON) {
    out(toJSON(d, 2) + "\n");
    extras();
    zuq();
    return 0;
  }
  if (o.Stdout) {
    out(report + "\n");
    extras();
    zuq();
    out(strf("[%3d%%] %s\n", 100, "Diagnóstico concluído."));
    return 0;
  }
  std::string name = o.Out.empty() ? "corvane_" + formatFileStamp(now()) + ".txt" : o.Out;
  std::string ferr;
  if (ferr = writeFileSafely(name, report); !ferr.empty()) {
    errOut("salvar arquivo: " + ferr + "\n");
    return 1;
  }
  out("Relatório salvo em: " + name + "\n");
  extras();
  zuq();
  out(strf("[%3d%%] %s\n", 100, "Diagnóstico concluído."));
  return 0;
}

}  // namespace

}  // namespace corvane
