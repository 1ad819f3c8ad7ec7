#include <gtest/gtest.h>

#include <functional>

#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

const std::string kHead = "\n" + std::string(70, '=') + "\n  ANALISE PRELIMINAR\n" + std::string(70, '=') + "\n";

std::string render(const DiagData& d) {
  txtFormatter t;
  writeAnalysis(t, d);
  return t.result();
}

// The alert lines only (two-space indented, tagged), in order.
std::vector<std::string> alerts(const std::string& out) {
  std::vector<std::string> v;
  size_t start = out.find("identificado(s):\n\n");
  if (start == std::string::npos) return v;
  start += 18;
  size_t end = out.find("\n\n  Resumo:", start);
  std::string block = out.substr(start, end - start);
  size_t pos = 0;
  while (pos <= block.size()) {
    size_t nl = block.find('\n', pos);
    if (nl == std::string::npos) nl = block.size();
    v.push_back(block.substr(pos + 2, nl - pos - 2));
    pos = nl + 1;
  }
  return v;
}

PingResult ping(std::string label, double loss, double avg, double jitter, std::string err = "") {
  PingResult p;
  p.Target = "t." + label;
  p.Label = std::move(label);
  p.LossPct = loss;
  p.AvgMs = avg;
  p.JitterMs = jitter;
  p.Error = std::move(err);
  return p;
}

TEST(AnalysisSection, NoDataAtAll) {
  EXPECT_EQ(render(DiagData{}), kHead +
                                    "\n"
                                    "  Nenhum problema detectado automaticamente.\n"
                                    "  Todos os indicadores dentro dos limites normais.\n"
                                    "\n"
                                    "  Resumo:\n"
                                    "  • Ping: 0/0 destinos responderam normalmente\n"
                                    "  • TCP:  0/0 portas acessíveis\n"
                                    "  • Críticos: 0 | Avisos: 0 | Informativos: 0\n");
}

TEST(AnalysisSection, AlertRulesAndThresholds) {
  struct Case {
    const char* name;
    std::function<void(DiagData&)> setup;
    std::vector<std::string> want;
  } cases[] = {
      {"ping error only", [](DiagData& d) { d.Pings = {ping("GW", 100, 900, 90, "exit status 1")}; },
       {"[CRITICO] Ping para GW (t.GW) falhou: exit status 1"}},
      {"loss 10 and avg 250", [](DiagData& d) { d.Pings = {ping("A", 10, 250, 0)}; },
       {"[AVISO] Perda de pacotes: 10% para A (t.A)"}},
      {"loss 9.9 and avg 250", [](DiagData& d) { d.Pings = {ping("A", 9.9, 250, 0)}; },
       {"[AVISO] Latência elevada: 250 ms para A (t.A)"}},
      {"loss 30 and jitter 50.5", [](DiagData& d) { d.Pings = {ping("A", 30, 10, 50.5)}; },
       {"[CRITICO] Perda de pacotes alta: 30% para A (t.A)",
        "[AVISO] Jitter alto: 50 ms para A (t.A) — pode afetar VoIP/Teams"}},
      {"jitter 50", [](DiagData& d) { d.Pings = {ping("A", 0, 10, 50)}; }, {}},
      {"dns total and slow",
       [](DiagData& d) { d.DNS = {{"x.com", 700, 0, 0, 5, "", 5}, {"y.com", 500, 0, 0, 2, "", 5}}; },
       {"[CRITICO] Falha total na resolução DNS: x.com", "[AVISO] DNS lento: 700 ms (média) para x.com",
        "[AVISO] Falhas parciais de DNS (2/5): y.com"}},
      {"ping could not run here",
       [](DiagData& d) {
         d.Pings = {ping("A", 0, 10, 0), ping("B", 0, 0, 0, "lookup t.B: no such host")};
         for (auto& p : d.Pings) p.PingError = "ping: socket: Operation not permitted";
       },
       {"[INFO] Ping não pôde rodar nesta máquina (ping: socket: Operation not permitted): latência medida por "
        "socket ICMP ou conexão TCP, ver seção de ping",
        "[CRITICO] Ping para B (t.B) falhou: lookup t.B: no such host"}},
      {"dns name does not exist",
       [](DiagData& d) { d.DNS = {{"x.com", 0, 0, 0, 5, "", 5, "name_not_found"}, {"y.com", 0, 0, 0, 5, "", 5, "dns_timeout"}}; },
       {"[ALERTA] DNS responde que o nome não existe (NXDOMAIN): x.com",
        "[CRITICO] Falha total na resolução DNS: y.com"}},
      {"speed with error",
       [](DiagData& d) {
         d.Speed = SpeedResult{};
         d.Speed->Error = "timeout";
         d.Speed->DownloadMbps = 1;
         d.Speed->UploadMbps = 1;
       },
       {}},
      {"download 5, upload 0",
       [](DiagData& d) {
         d.Speed = SpeedResult{};
         d.Speed->DownloadMbps = 5;
       },
       {"[AVISO] Download abaixo do recomendado para M365: 5.00 Mbps"}},
      {"download 4.999, upload 1.5",
       [](DiagData& d) {
         d.Speed = SpeedResult{};
         d.Speed->DownloadMbps = 4.999;
         d.Speed->UploadMbps = 1.5;
       },
       {"[CRITICO] Download muito baixo: 5.00 Mbps (mínimo recomendado: 5 Mbps)",
        "[AVISO] Upload baixo: 1.50 Mbps — pode afetar Teams/OneDrive"}},
      {"download 25",
       [](DiagData& d) {
         d.Speed = SpeedResult{};
         d.Speed->DownloadMbps = 25;
         d.Speed->UploadMbps = 2;
       },
       {}},
      {"tcp blocked", [](DiagData& d) { d.TCP = {{"h", 993, "IMAP", false, 0, "e"}, {"h", 443, "W", true, 1, ""}}; },
       {"[CRITICO] Porta TCP bloqueada: h:993 (IMAP)"}},
      // A port whose name did not resolve was never tried.
      {"tcp name not resolved",
       [](DiagData& d) {
         d.TCP = {{"h", 993, "IMAP", false, 0, "dial tcp: lookup h: no such host", "name_not_found", std::nullopt},
                  {"h", 25, "SMTP", false, 0, "dial tcp 1.2.3.4:25: connect: connection refused", "tcp_refused",
                   0.0}};
       },
       {"[AVISO] Porta TCP não testada: h:993 (IMAP) — nome inexistente",
        "[CRITICO] Porta TCP bloqueada: h:25 (SMTP)"}},
      {"wifi issues copied only when connected",
       [](DiagData& d) {
         d.WiFiScan = WiFiScan{};
         d.WiFiScan->Available = true;
         d.WiFiScan->Issues = {"[ALERTA] x"};
       },
       {}},
      {"disks",
       [](DiagData& d) {
         d.Perf = PerfInfo{};
         d.Perf->Disks = {{"/a", 0, 1.25, 90}, {"/b", 0, 0, 80}, {"/c", 0, 0, 79.9}};
       },
       {"[CRITICO] Disco /a quase cheio: 90.0% utilizado (1.2 GB livres)",
        "[AVISO] Disco /b com espaço reduzido: 80.0% utilizado"}},
      {"cpu, memory, journal",
       [](DiagData& d) {
         d.Perf = PerfInfo{};
         d.Perf->CPULoadPct = 75;
         d.Perf->MemUsedPct = 90;
         d.Perf->MemFreeGB = 0.75;
         d.Perf->CritEventCount = 51;
       },
       {"[AVISO] Carga de CPU elevada: 75.0%", "[CRITICO] Memória quase esgotada: 90.0% utilizada (0.8 GB livres)",
        "[AVISO] 51 eventos críticos/erro no log System nas últimas 24h — verificar o journal (journalctl -p err -b)"}},
      {"cpu 90, memory 80, journal 50",
       [](DiagData& d) {
         d.Perf = PerfInfo{};
         d.Perf->CPULoadPct = 90;
         d.Perf->MemUsedPct = 80;
         d.Perf->CritEventCount = 50;
       },
       {"[CRITICO] CPU sobrecarregada: 90.0% — sistema pode estar lento", "[AVISO] Uso de memória alto: 80.0%"}},
      {"security",
       [](DiagData& d) {
         d.Sec = SecurityInfo{};
         d.Sec->AntivirusName = "nenhum detectado";
         d.Sec->FirewallDomain = "OFF";
         d.Sec->FirewallPrivate = "ON";
         d.Sec->FirewallPublic = "OFF";
         d.Sec->DiskHealth = {{"sda", "", "OK", 0}, {"sdb", "", "Pred Fail", 0}};
       },
       {"[CRITICO] Nenhum antivírus detectado no sistema",
        "[CRITICO] Firewall desativado no(s) perfil(is): Domínio, Público",
        "[CRITICO] Disco sdb com status SMART: Pred Fail — risco de falha iminente"}},
      {"agents",
       [](DiagData& d) {
         d.Agents = AgentsInfo{};
         d.Agents->Agents = {{"NinjaOne", true, false, "ninjarmm-agent.service", "Stopped"},
                             {"Other", false, false, "", "Not Found"}};
       },
       {"[CRITICO] NinjaOne instalado mas NÃO está em execução (serviço: ninjarmm-agent.service, estado: Stopped)"}},
  };
  for (const auto& c : cases) {
    DiagData d;
    c.setup(d);
    EXPECT_EQ(alerts(render(d)), c.want) << c.name;
  }
}

TEST(AnalysisSection, CountsAndSpeedRounding) {
  DiagData d;
  d.Pings = {ping("A", 0, 10, 0), ping("B", 12, 10, 0), ping("C", 0, 10, 0, "boom")};
  d.TCP = {{"h", 443, "W", false, 0, "e"}, {"h", 443, "W", true, 1, ""}, {"h", 80, "X", true, 1, ""}};
  d.WiFiScan = WiFiScan{};
  d.WiFiScan->Available = d.WiFiScan->Connected = true;
  d.WiFiScan->Issues = {"[ALERTA] Sticky client", "[INFO] Canal congestionado", "sem tag"};
  d.Speed = SpeedResult{};
  d.Speed->DownloadMbps = 12.36;
  d.Speed->UploadMbps = 0.25;
  EXPECT_EQ(render(d), kHead +
                           "\n"
                           "  8 alerta(s) identificado(s):\n"
                           "\n"
                           "  [AVISO] Perda de pacotes: 12% para B (t.B)\n"
                           "  [CRITICO] Ping para C (t.C) falhou: boom\n"
                           "  [AVISO] Download abaixo do recomendado para M365: 12.36 Mbps\n"
                           "  [AVISO] Upload baixo: 0.25 Mbps — pode afetar Teams/OneDrive\n"
                           "  [CRITICO] Porta TCP bloqueada: h:443 (W)\n"
                           "  [ALERTA] Sticky client\n"
                           "  [INFO] Canal congestionado\n"
                           "  sem tag\n"
                           "\n"
                           "  Resumo:\n"
                           "  • Ping: 1/3 destinos responderam normalmente\n"
                           "  • TCP:  2/3 portas acessíveis\n"
                           "  • Críticos: 2 | Avisos: 3 | Informativos: 1\n"
                           "  • Velocidade: 12.4 Mbps down / 0.3 Mbps up\n");
}

TEST(AnalysisSection, FailedUploadIsNotSummarisedAsMeasured) {
  DiagData d;
  d.Speed = SpeedResult{};
  d.Speed->DownloadMbps = 94.96;
  const std::string text = render(d);
  EXPECT_NE(text.find("  • Velocidade: 95.0 Mbps down / upload não medido\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Mbps up"), std::string::npos);
}

// One cause, once, with its symptoms under it: silent resolvers explain the
// lookups, the unresolved ping and the ports never tried, not a ping that
// lost packets to an address or a full disk.
TEST(AnalysisSection, SymptomsSitUnderTheirCause) {
  DiagData d;
  QuickLookResult q;
  q.LinkUp = true;
  q.Cause = "dns_mudo";
  d.QuickLook = q;
  d.Pings = {ping("Google DNS", 40, 20, 1), ping("Outlook", 0, 0, 0, "lookup t.Outlook: i/o timeout")};
  DnsResult r;
  r.Domain = "microsoft.com";
  r.Attempts = r.Fails = 5;
  r.FailureClass = "dns_timeout";
  d.DNS = {r};
  TcpResult unresolved;
  unresolved.Host = "outlook.office365.com";
  unresolved.Port = 443;
  unresolved.Label = "Outlook HTTPS";
  unresolved.FailureClass = "dns_timeout";
  unresolved.Error = "dial tcp: lookup outlook.office365.com: i/o timeout";
  d.TCP = {unresolved};
  d.Perf = PerfInfo{};
  d.Perf->Disks = {{"/", 100, 1, 95}};
  const std::string text = render(d);
  EXPECT_EQ(alerts(text), (std::vector<std::string>{
                              "[CRITICO] Causa provável: servidores DNS sem resposta — 3 alerta(s) abaixo são "
                              "consequência dela",
                              "    ↳ Ping para Outlook (t.Outlook) falhou: lookup t.Outlook: i/o timeout",
                              "    ↳ Falha total na resolução DNS: microsoft.com",
                              "    ↳ Porta TCP não testada: outlook.office365.com:443 (Outlook HTTPS) — dns falhou",
                              "[CRITICO] Perda de pacotes alta: 40% para Google DNS (t.Google DNS)",
                              "[CRITICO] Disco / quase cheio: 95.0% utilizado (1.0 GB livres)",
                          }))
      << text;
  EXPECT_NE(text.find("  • Críticos: 3 | Avisos: 0 | Informativos: 0\n"), std::string::npos) << text;

  // Without a cause the same data lists every symptom on its own.
  d.QuickLook.reset();
  EXPECT_EQ(alerts(render(d)).size(), 5u);
}

}  // namespace
}  // namespace corvane
