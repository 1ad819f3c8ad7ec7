#include <gtest/gtest.h>

#include <ctime>

#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

const std::string kRule(70, '=');
std::string section(const std::string& title) { return "\n" + kRule + "\n  " + title + "\n" + kRule + "\n"; }
std::string sub(const std::string& title) { return "\n  [ " + title + " ]\n  " + std::string(68, '-') + "\n"; }
// A field line: label and colon padded to 28 characters.
std::string field(const std::string& labelColonPadded, const std::string& value) {
  return "  " + labelColonPadded + " " + value + "\n";
}
const std::string kSep70 = "  " + std::string(70, '-') + "\n";
const std::string kSep60 = "  " + std::string(60, '-') + "\n";

template <class Fn>
std::string render(Fn fn) {
  txtFormatter f;
  fn(f);
  return f.result();
}

TEST(NetSection, AbsentRecord) {
  EXPECT_EQ(render([](formatter& f) { writeNetSection(f, std::nullopt); }),
            section("REDE") + "  [erro ao coletar informações de rede]\n");
}

TEST(NetSection, AdaptersAndWiFiBlock) {
  NetInfo n;
  n.DefaultGateway = "192.168.0.1";
  n.DNSServers = {"192.168.0.1", "8.8.4.4"};
  Adapter eth;
  eth.Name = "eth0";
  eth.MACAddress = "00:11:22:aa:bb:cc";
  eth.IPAddresses = {"192.168.0.10", "2001:db8::10"};
  Adapter wl;
  wl.Name = "wlp2s0";
  wl.IPAddresses = {"10.0.0.5"};
  wl.WiFi = WiFiDetail{};
  n.Adapters = {eth, wl};
  std::string want = section("REDE") +                                     //
                     field("Gateway Padrão:             ", "192.168.0.1") +  //
                     field("DNS Servers:                ", "192.168.0.1, 8.8.4.4") +
                     field("Adaptador Principal:        ", "-") +  //
                     field("Proxy:                      ", "Não") +  //
                     sub("eth0") +                                  //
                     field("Descrição:                  ", "-") +
                     field("MAC:                        ", "00:11:22:aa:bb:cc") +
                     field("IP(s):                      ", "192.168.0.10, 2001:db8::10") +
                     field("Gateway:                    ", "-") +  //
                     field("DHCP:                       ", "-") +  //
                     sub("wlp2s0") +                                //
                     field("Descrição:                  ", "-") +   //
                     field("MAC:                        ", "-") +
                     field("IP(s):                      ", "10.0.0.5") +
                     field("Gateway:                    ", "-") +  //
                     field("DHCP:                       ", "-") +  //
                     "\n    Wi-Fi:\n" +                            //
                     field("  SSID:                     ", "-") +  //
                     field("  BSSID:                    ", "-") +
                     field("  Sinal:                    ", "-") +  //
                     field("  Canal:                    ", "-") +
                     field("  Banda:                    ", "-") +  //
                     field("  Tipo de Rádio:            ", "-") +
                     field("  Taxa Rx/Tx:               ", "- / - Mbps") +
                     field("  Autenticação:             ", "-") +
                     field("  Criptografia:             ", "-");
  EXPECT_EQ(render([&](formatter& f) { writeNetSection(f, n); }), want);
}

// Values read from the machine replace the constants: the proxy of the
// environment (password masked by the collector), the adapter's own next hop
// and DHCP lease, and a line when the only way out is IPv6.
TEST(NetSection, ProxyGatewayDHCPAndIPv6Only) {
  NetInfo n;
  n.DefaultGateway = "fe80::1%eth0";
  n.PrimaryAdapter = "eth0";
  n.ProxyEnabled = true;
  n.ProxyServer = "http://ana:***@proxy:3128";
  n.IPv6Only = true;
  n.DNSStub = "127.0.0.53 (systemd-resolved)";
  n.DNSServers = {"2001:db8::53"};
  Adapter eth;
  eth.Name = "eth0";
  eth.IPAddresses = {"2001:db8::7"};
  eth.Gateway = "fe80::1%eth0";
  eth.DHCPEnabled = true;
  n.Adapters = {eth};
  std::string want = section("REDE") +                                      //
                     field("Gateway Padrão:             ", "fe80::1%eth0") +  //
                     field("DNS Servers:                ", "2001:db8::53") +
                     field("Adaptador Principal:        ", "eth0") +  //
                     field("Proxy:                      ", "Sim (http://ana:***@proxy:3128)") +
                     field("Conectividade:              ", "somente IPv6 (nenhuma rota IPv4 para a internet)") +
                     field("Resolver local:             ",
                           "127.0.0.53 (systemd-resolved) — DNS Servers acima são os de upstream") +
                     sub("eth0") +  //
                     field("Descrição:                  ", "-") + field("MAC:                        ", "-") +
                     field("IP(s):                      ", "2001:db8::7") +
                     field("Gateway:                    ", "fe80::1%eth0") +
                     field("DHCP:                       ", "Sim");
  EXPECT_EQ(render([&](formatter& f) { writeNetSection(f, n); }), want);
}

TEST(PingSection, TableWithCutsAndStatuses) {
  PingResult a;
  a.Label = "Google DNS";
  a.Target = "8.8.8.8";
  a.Sent = 20;
  a.Recv = 17;
  a.LossPct = 15;
  a.MinMs = 19.8;
  a.AvgMs = 20.50588235294118;
  a.MaxMs = 25;
  a.JitterMs = 0.7979238754325271;
  PingResult b;
  b.Label = "DNS Secundário";
  b.Target = "2001:db8:aaaa:bbbb::1";
  b.Error = "exit status 2";
  PingResult c;
  c.Label = "Gateway";
  c.Target = "10.0.0.1";
  c.LossPct = 5;
  c.AvgMs = 1.25;
  c.MinMs = 1;
  c.MaxMs = 2;
  c.JitterMs = 0.05;
  std::string want = section("LATÊNCIA (PING)") +
                     "  Destino                       Perda  Mín ms  Méd ms  Máx ms   Jitter   Status\n" + kSep70 +
                     "  Google DNS (8.8.8.8)            15%    19.8    20.5    25.0     0.8 ms DEGRADADO\n"
                     // 28 bytes of text, 27 characters: one blank of padding.
                     "  DNS Secundário (2001:db8:aa       -     0.0     0.0     0.0     0.0 ms ERRO\n"
                     "  Gateway (10.0.0.1)               5%     1.0     1.2     2.0     0.1 ms PERDA\n";
  EXPECT_EQ(render([&](formatter& f) { writePingSection(f, {a, b, c}); }), want);
  EXPECT_EQ(render([](formatter& f) { writePingSection(f, {}); }),
            section("LATÊNCIA (PING)") + "  [nenhum resultado de ping]\n");
}

// Where ping could not run, the table keeps its rows and one block under it
// says so, in ping's words, and how each target was measured instead.
TEST(PingSection, MeasuredWithoutPing) {
  const std::string why = "ping: socket: Operation not permitted";
  PingResult gw;
  gw.Label = "Gateway";
  gw.Target = "10.0.0.1";
  gw.Sent = 20;
  gw.Recv = 20;
  gw.AvgMs = 1.5;
  gw.MinMs = 1;
  gw.MaxMs = 2;
  gw.Method = "icmp";
  gw.PingError = why;
  PingResult g = gw;
  g.Label = "Google DNS";
  g.Target = "8.8.8.8";
  g.Method = "tcp/443";
  PingResult dead = gw;
  dead.Label = "Azure AD";
  dead.Target = "login.microsoftonline.com";
  dead.Method = "tcp";
  dead.LossPct = 100;
  dead.AvgMs = dead.MinMs = dead.MaxMs = 0;
  PingResult none;
  none.Label = "Outlook 365";
  none.Target = "outlook.office365.com";
  none.PingError = why;
  none.Error = "lookup outlook.office365.com: no such host";
  PingResult normal = gw;
  normal.Label = "DNS Primário";
  normal.Method = "ping";
  normal.PingError = "";
  std::string out = render([&](formatter& f) { writePingSection(f, {gw, g, dead, none, normal}); });
  std::string tail = "  Ping não pôde rodar nesta máquina (ping: socket: Operation not permitted); medido de outra forma:\n"
                     "    Gateway (10.0.0.1): socket ICMP sem privilégio\n"
                     "    Google DNS (8.8.8.8): conexão TCP à porta 443 (recusa conta como resposta)\n"
                     "    Azure AD (login.microsoftonline.com): conexão TCP (portas 443, 53, 80 sem resposta)\n"
                     "    Outlook 365 (outlook.office365.com): não medido: lookup outlook.office365.com: no such host\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
  EXPECT_NE(out.find("  Gateway (10.0.0.1)               0%     1.0     1.5     2.0     0.0 ms OK\n"), std::string::npos)
      << out;
}

TEST(DnsSection, Table) {
  DnsResult ok;
  ok.Domain = "microsoft.com";
  ok.MinMs = 12;
  ok.AvgMs = 12.7;
  ok.MaxMs = 13;
  ok.Attempts = 5;
  ok.LastIP = "20.70.246.20";
  DnsResult bad;
  bad.Domain = "login.microsoftonline.com";
  bad.Fails = 5;
  bad.Attempts = 5;
  // Why every attempt failed follows the empty address; a partial failure
  // and an unknown class add nothing.
  DnsResult missing = bad;
  missing.Domain = "nxdomain.example";
  missing.FailureClass = "name_not_found";
  DnsResult mute = bad;
  mute.Domain = "mute.example";
  mute.FailureClass = "dns_timeout";
  DnsResult partial = ok;
  partial.Domain = "partial.example";
  partial.Fails = 2;
  partial.FailureClass = "dns_timeout";
  std::string want = section("DNS") +
                     "  Domínio                               Mín ms  Méd ms  Máx ms Falhas Último IP\n" + kSep70 +
                     "  microsoft.com                           12.0    12.7    13.0    0/5 20.70.246.20\n"
                     "  login.microsoftonline.com                0.0     0.0     0.0    5/5 -\n"
                     "  nxdomain.example                         0.0     0.0     0.0    5/5 - (nome inexistente (NXDOMAIN))\n"
                     "  mute.example                             0.0     0.0     0.0    5/5 - (resolver não respondeu)\n"
                     "  partial.example                         12.0    12.7    13.0    2/5 20.70.246.20\n";
  EXPECT_EQ(render([&](formatter& f) { writeDNSSection(f, {ok, bad, missing, mute, partial}); }), want);
  EXPECT_EQ(render([](formatter& f) { writeDNSSection(f, {}); }), section("DNS") + "  [nenhum resultado DNS]\n");
}

TEST(TcpSection, Table) {
  TcpResult ok;
  ok.Host = "outlook.office365.com";
  ok.Port = 443;
  ok.Label = "Outlook HTTPS";
  ok.Success = true;
  ok.LatencyMs = 35;
  TcpResult bad;
  bad.Host = "smtp.office365.com";
  bad.Port = 587;
  bad.Label = "SMTP TLS (587)";
  bad.Error = "dial tcp 52.1.1.1:587: i/o timeout";
  bad.FailureClass = "tcp_timeout";
  // The status follows what failed: only a port that was tried and not
  // answered reads "BLOQUEADA".
  auto failed = [&](const char* cls) {
    TcpResult t = bad;
    t.FailureClass = cls;
    return t;
  };
  std::string want = section("CONECTIVIDADE TCP") +
                     "  Destino                                 Porta  Latência Status\n" + kSep70 +
                     "  outlook.office365.com:443 (Outlook HTT    443     35 ms ABERTA\n"
                     "  smtp.office365.com:587 (SMTP TLS (587)    587         - BLOQUEADA\n"
                     "  smtp.office365.com:587 (SMTP TLS (587)    587         - RECUSADA\n"
                     "  smtp.office365.com:587 (SMTP TLS (587)    587         - NOME INEXISTENTE\n"
                     "  smtp.office365.com:587 (SMTP TLS (587)    587         - DNS FALHOU\n"
                     "  smtp.office365.com:587 (SMTP TLS (587)    587         - SEM ROTA\n"
                     "  smtp.office365.com:587 (SMTP TLS (587)    587         - BLOQUEADA\n";
  EXPECT_EQ(render([&](formatter& f) {
              writeTCPSection(f, {ok, bad, failed("tcp_refused"), failed("name_not_found"), failed("dns_timeout"),
                                  failed("no_route"), failed("")});
            }),
            want);
  EXPECT_EQ(render([](formatter& f) { writeTCPSection(f, {}); }),
            section("CONECTIVIDADE TCP") + "  [nenhum resultado TCP]\n");
}

TEST(TracerouteSection, HopsErrorsAndEmpty) {
  TraceHop h1;
  h1.Hop = 4;
  h1.IPs = {"10.10.10.1", "10.10.10.2"};
  h1.RTTs = {10, 16, -1};
  h1.AvgMs = 13;
  h1.MinMs = 10;
  h1.MaxMs = 16;
  h1.JitterMs = 6;
  h1.LossPct = 100.0 / 3;
  TraceHop h2;
  h2.Hop = 12;
  h2.RTTs = {-1};
  h2.LossPct = 100;
  TracerouteResult ok{"outlook.office365.com", {h1, h2}, ""};
  TracerouteResult err{"8.8.8.8", {}, "exit status 1"};
  TracerouteResult none{"9.9.9.9", {}, ""};
  std::string want = section("TRACEROUTE") + sub("Destino: outlook.office365.com") +
                     "  Hop  IP                   Avg     Min     Jitter  Loss   \n" + kSep60 +
                     "  4    10.10.10.1, 10.10... 13ms    10ms    6ms     33%    \n"
                     "  12   *                    -       -       -       100%   \n" +
                     sub("Destino: 8.8.8.8") + "  Erro: exit status 1\n" + sub("Destino: 9.9.9.9") +
                     "  Nenhum salto capturado.\n";
  EXPECT_EQ(render([&](formatter& f) { writeTracerouteSection(f, {ok, err, none}); }), want);
  EXPECT_EQ(render([](formatter& f) { writeTracerouteSection(f, {}); }),
            section("TRACEROUTE") + "  [nenhum resultado de traceroute]\n");
}

TEST(TCPHealthSection, RateMarksAndVPNs) {
  struct Case {
    long long retrans;
    const char* text;
  };
  for (const Case& c : {Case{30, "3.00%  [AVISO]"}, Case{60, "6.00%  [CRITICO]"}, Case{20, "2.00%  [OK]"}}) {
    TCPHealth t;
    t.SegmentsSent = 1000;
    t.SegmentsRetrans = c.retrans;
    t.RetransRatePct = static_cast<double>(c.retrans) / 10;
    std::string want = section("SAUDE TCP / VPN") + sub("Estatísticas TCP do kernel") +
                       field("Segmentos enviados:         ", "1000") +
                       field("Retransmitidos:             ", std::to_string(c.retrans)) +
                       field("Taxa de retransmissão:      ", c.text) +
                       field("Retransmissão de dados:     ", std::string(c.text).substr(0, 5)) +
                       field("Janela medida:              ", "desde o boot (acumulado)");
    EXPECT_EQ(render([&](formatter& f) { writeTCPHealthSection(f, t, std::nullopt); }), want);
  }

  // Over the run's window, SYN retries to silent hosts are shown apart and
  // do not make the mark; gaps in what arrived (a lossy download) do.
  TCPHealth w;
  w.WindowSec = 95.4;
  w.SegmentsSent = 58;
  w.SegmentsRetrans = 8;
  w.RetransRatePct = 8.0 / 58 * 100;
  w.SynRetrans = 8;
  w.SegmentsReceived = 100;
  std::string got = render([&](formatter& f) { writeTCPHealthSection(f, w, std::nullopt); });
  EXPECT_NE(got.find(field("Taxa de retransmissão:      ", "13.79%  [OK]")), std::string::npos) << got;
  EXPECT_NE(got.find(field("SYN retransmitidos:         ", "8 (conexões a hosts que não responderam)")),
            std::string::npos)
      << got;
  EXPECT_NE(got.find(field("Retransmissão de dados:     ", "0.00%")), std::string::npos) << got;
  EXPECT_NE(got.find(field("Recebidos fora de ordem:    ", "0.00% de 100 segmentos")), std::string::npos) << got;
  EXPECT_NE(got.find(field("Janela medida:              ", "durante o diagnóstico (95 s)")), std::string::npos) << got;
  w.OutOfOrderReceived = 20;
  w.OutOfOrderPct = 20;
  got = render([&](formatter& f) { writeTCPHealthSection(f, w, std::nullopt); });
  EXPECT_NE(got.find("13.79%  [CRITICO]"), std::string::npos) << got;

  NetInfo n;
  VPNInfo a;
  a.Product = "Tailscale";
  a.Interface = "tailscale0";
  a.Type = "TUN/WireGuard";
  a.AssignedIP = "100.101.2.3";
  a.DNS = {"100.100.100.100", "1.1.1.1"};
  a.Confidence = "alta";
  a.Evidence = {"nome/descrição contém \"tailscale\"", "IP na faixa conhecida do produto"};
  VPNInfo b;
  b.Interface = "tun0";
  b.Type = "TUN";
  b.Confidence = "média";
  n.VPNs = {a, b};
  TCPHealth t;
  t.ConnectionsActive = 42;
  t.Note = "x";
  std::string want = section("SAUDE TCP / VPN") + sub("2 VPNs/túneis ativos simultâneos") +
                     field("[1] Produto:                ", "Tailscale") +
                     field("  Interface:                ", "tailscale0") +
                     field("  Tipo:                     ", "TUN/WireGuard") +
                     field("  IP atribuído:             ", "100.101.2.3") +
                     field("  DNS do túnel:             ", "100.100.100.100, 1.1.1.1") +
                     field("  Confiança da detecção:    ", "alta") +
                     field("  Evidência:                ",
                           "nome/descrição contém \"tailscale\"; IP na faixa conhecida do produto") +
                     field("[2] Produto:                ", "Túnel não identificado") +
                     field("  Interface:                ", "tun0") +
                     field("  Tipo:                     ", "TUN") +
                     field("  DNS do túnel:             ", "-") +
                     field("  Confiança da detecção:    ", "média") + sub("Estatísticas TCP do kernel") +
                     field("Conexões abertas (acumulado):", "42") + "  x\n";
  EXPECT_EQ(render([&](formatter& f) { writeTCPHealthSection(f, t, n); }), want);

  n.VPNs = {b};
  EXPECT_EQ(render([&](formatter& f) { writeTCPHealthSection(f, std::nullopt, n); }),
            section("SAUDE TCP / VPN") + sub("VPN/túnel ativo") +
                field("Produto:                    ", "Túnel não identificado") +
                field("  Interface:                ", "tun0") + field("  Tipo:                     ", "TUN") +
                field("  DNS do túnel:             ", "-") + field("  Confiança da detecção:    ", "média"));

  // Nothing at all without counters and without VPNs.
  EXPECT_EQ(render([&](formatter& f) { writeTCPHealthSection(f, std::nullopt, NetInfo{}); }), "");
  EXPECT_EQ(render([&](formatter& f) { writeTCPHealthSection(f, std::nullopt, std::nullopt); }), "");
  // A VPN product text without VPN records still opens the section.
  NetInfo onlyText;
  onlyText.VPNDetected = "X";
  EXPECT_EQ(render([&](formatter& f) { writeTCPHealthSection(f, std::nullopt, onlyText); }),
            section("SAUDE TCP / VPN"));
  // Counters all zero: the sub-title alone.
  EXPECT_EQ(render([&](formatter& f) { writeTCPHealthSection(f, TCPHealth{}, std::nullopt); }),
            section("SAUDE TCP / VPN") + sub("Estatísticas TCP do kernel"));
}

Time localAt(int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 15;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(250);
}

PingResult avg(double v) {
  PingResult p;
  p.AvgMs = v;
  return p;
}

TEST(ReplaySection, Series) {
  ReplayInfo r;
  r.Iterations = 3;
  r.IntervalSec = 30;
  ReplaySample s1{1, localAt(8, 5, 9), {avg(10), avg(0), avg(30)}, std::nullopt};
  URLTestResult okURL;
  okURL.Reachable = true;
  okURL.HTTPLatencyMs = 123;
  ReplaySample s2{2, localAt(8, 5, 59), {avg(0)}, okURL};
  ReplaySample s3{3, localAt(14, 6, 29), {avg(20.4)}, URLTestResult{}};
  // Fast replies, but 13 of 20 probes lost; an error counts as nothing sent.
  PingResult lossy = avg(0.3);
  lossy.Sent = 20;
  lossy.Recv = 7;
  PingResult broken;
  broken.Error = "exit status 2";
  ReplaySample s4{4, localAt(14, 6, 59), {lossy, broken}, std::nullopt};
  r.Iterations = 4;
  r.Samples = {s1, s2, s3, s4};
  std::string want = section("REPLAY — 4 AMOSTRAS ESPACADAS DE 30s") +
                     "  Indice | Timestamp           | Latencia média | URL Test | Perda\n" + kSep60 +
                     "  1      | 08:05:09 | 20 ms          | n/a      | -\n"
                     "  2      | 08:05:59 | -              | OK 123ms | -\n"
                     "  3      | 14:06:29 | 20 ms          | FALHA    | -\n"
                     "  4      | 14:06:59 | <1 ms          | n/a      | 65%\n";
  EXPECT_EQ(render([&](formatter& f) { writeReplaySection(f, r); }), want);

  r.Samples = {s1};
  EXPECT_EQ(render([&](formatter& f) { writeReplaySection(f, r); }), "");
  EXPECT_EQ(render([&](formatter& f) { writeReplaySection(f, std::nullopt); }), "");
}

}  // namespace
}  // namespace corvane
