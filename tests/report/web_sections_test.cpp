#include <gtest/gtest.h>

#include "base/text.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

const std::string kRule(70, '=');
const std::string kDash(68, '-');

std::string title(const std::string& t) { return "\n" + kRule + "\n  " + t + "\n" + kRule + "\n"; }
std::string sub(const std::string& t) { return "\n  [ " + t + " ]\n  " + kDash + "\n"; }
std::string field(const std::string& l, const std::string& v) { return "  " + padRight(l + ":", 28) + " " + v + "\n"; }

template <typename Fn>
std::string render(Fn fn) {
  txtFormatter f;
  fn(f);
  return f.result();
}

// ----------------------------------------------------------------- URL test

URLTestResult fullURL() {
  URLTestResult u;
  u.URL = "https://www.exemplo.com.br";
  u.Domain = "www.exemplo.com.br";
  u.Reachable = true;
  u.StatusCode = 200;
  u.HTTPLatencyMs = 321;
  u.DNSResolveMs = 12;
  u.TLSHandshakeMs = 0;
  u.TTFBMs = 150;
  u.RedirectCount = 2;
  u.FinalURL = "https://www.exemplo.com.br/home";
  u.SSLValid = true;
  u.SSLExpireDays = 45;
  u.SSLIssuer = "R3";
  u.SSLCommonName = "www.exemplo.com.br";
  u.PageSpeedScore = 89;
  u.LCP = 2.5;
  u.FCP = 1.81;
  u.CLS = 0.25;
  u.TBT = 601;
  u.PageSpeedSource = "lab";
  return u;
}

TEST(WebSectionURL, Absent) {
  EXPECT_EQ(render([](formatter& f) { writeURLTestSection(f, std::nullopt); }),
            title("DIAGNÓSTICO DE SITE") + "  [teste de URL não executado — use -url https://www.exemplo.com.br]\n");
}

TEST(WebSectionURL, FullRecord) {
  std::string want = title("DIAGNÓSTICO DE SITE") + field("URL testada", "https://www.exemplo.com.br") +
                     field("Acessível", "SIM  (HTTP 200)") + field("Latência HTTP", "321 ms") +
                     field("DNS Resolve", "12 ms") + field("TTFB", "150 ms") +
                     field("Redirecionamentos", "2  (https://www.exemplo.com.br/home)") + sub("SSL/TLS") +
                     field("Certificado", "VÁLIDO") + field("Vence em", "45 dias") + field("Emissor", "R3") +
                     field("Domínio", "www.exemplo.com.br") + sub("Performance Web (Google PageSpeed)") +
                     field("Score Desktop", "89/100  [MELHORAR]") + "  " + padRight("LCP:", 28) +
                     " 2.50 s   [OK]\n" + "  " + padRight("FCP:", 28) + " 1.81 s   [AVISO]\n" + "  " +
                     padRight("CLS:", 28) + " 0.250     [AVISO]\n" + "  " + padRight("TBT:", 28) + " 601 ms  [RUIM]\n";
  EXPECT_EQ(render([](formatter& f) { writeURLTestSection(f, fullURL()); }), want);
}

TEST(WebSectionURL, ScoreLabelsAndMetricBands) {
  struct Case {
    int score;
    const char* label;
  } scores[] = {{90, "BOM"}, {100, "BOM"}, {89, "MELHORAR"}, {50, "MELHORAR"}, {49, "RUIM"}, {0, "RUIM"}};
  for (const auto& c : scores) {
    auto u = fullURL();
    u.PageSpeedScore = c.score;
    auto out = render([&](formatter& f) { writeURLTestSection(f, u); });
    EXPECT_NE(out.find(field("Score Desktop", strf("%d/100  [%s]", c.score, c.label))), std::string::npos) << c.score;
  }
  struct Band {
    double lcp, fcp, cls, tbt;
    const char* want;
  } bands[] = {{2.5, 1.8, 0.1, 200, "[OK]"}, {4, 3, 0.25, 600, "[AVISO]"}, {4.01, 3.01, 0.251, 600.5, "[RUIM]"}};
  for (const auto& b : bands) {
    auto u = fullURL();
    u.LCP = b.lcp;
    u.FCP = b.fcp;
    u.CLS = b.cls;
    u.TBT = b.tbt;
    auto out = render([&](formatter& f) { writeURLTestSection(f, u); });
    size_t n = 0;
    for (size_t p = out.find(b.want); p != std::string::npos; p = out.find(b.want, p + 1)) ++n;
    EXPECT_EQ(n, 4u) << b.want << "\n" << out;
  }
}

TEST(WebSectionURL, ExpirySuffixes) {
  struct Case {
    int days;
    const char* want;
  } cases[] = {{6, "6 dias  [CRÍTICO]"}, {-3, "-3 dias  [CRÍTICO]"}, {7, "7 dias  [AVISO]"}, {29, "29 dias  [AVISO]"},
               {30, "30 dias"}};
  for (const auto& c : cases) {
    auto u = fullURL();
    u.SSLExpireDays = c.days;
    auto out = render([&](formatter& f) { writeURLTestSection(f, u); });
    EXPECT_NE(out.find(field("Vence em", c.want)), std::string::npos) << out;
  }
}

TEST(WebSectionURL, NoPageSpeedNoSSLNoRedirects) {
  URLTestResult u;
  u.URL = "http://intranet:8080";
  u.Reachable = true;
  u.StatusCode = 500;
  u.HTTPLatencyMs = 0;
  u.PageSpeedScore = -1;
  EXPECT_EQ(render([&](formatter& f) { writeURLTestSection(f, u); }),
            title("DIAGNÓSTICO DE SITE") + field("URL testada", "http://intranet:8080") +
                field("Acessível", "SIM  (HTTP 500)") + field("Latência HTTP", "0 ms"));
}

TEST(WebSectionURL, Unreachable) {
  URLTestResult u;
  u.URL = "https://fora.exemplo";
  u.Error = "falha HTTP: timeout";
  u.SSLValid = true;  // not printed without a response
  EXPECT_EQ(render([&](formatter& f) { writeURLTestSection(f, u); }),
            title("DIAGNÓSTICO DE SITE") + field("URL testada", "https://fora.exemplo") + field("Acessível", "NÃO") +
                "  Erro: falha HTTP: timeout\n");
  u.Error.clear();
  EXPECT_EQ(render([&](formatter& f) { writeURLTestSection(f, u); }),
            title("DIAGNÓSTICO DE SITE") + field("URL testada", "https://fora.exemplo") + field("Acessível", "NÃO"));
}

// ------------------------------------------------------------------- speed

TEST(WebSectionSpeed, Variants) {
  EXPECT_EQ(render([](formatter& f) { writeSpeedSection(f, std::nullopt); }),
            title("VELOCIDADE") + "  [teste de velocidade não executado]\n");

  SpeedResult err;
  err.Source = "cloudflare";
  err.Error = "cloudflare download: timeout";
  err.RegionLatency = {{"br-sao-paulo", "https://x/", 10, true}};
  EXPECT_EQ(render([&](formatter& f) { writeSpeedSection(f, err); }),
            title("VELOCIDADE") + "  Erro: cloudflare download: timeout\n");

  SpeedResult ookla;
  ookla.Source = "ookla";
  ookla.DownloadMbps = 100;
  ookla.UploadMbps = 20.456;
  ookla.PingMs = 12.25;
  ookla.ISP = "Operadora";
  ookla.ServerName = "Vivo, São Paulo";
  ookla.ResultURL = "https://www.speedtest.net/result/c/abc";
  ookla.RegionLatency = {{"br-sao-paulo", "https://a/", 18, true},
                         {"us-east-1", "https://b/", 140.6, true},
                         {"eu-west-1", "https://c/", 0, false}};
  EXPECT_EQ(render([&](formatter& f) { writeSpeedSection(f, ookla); }),
            title("VELOCIDADE") + field("Fonte", "ookla") + field("Download", "100.00 Mbps") +
                field("Upload", "20.46 Mbps") + field("Ping (Ookla)", "12.2 ms") + field("ISP", "Operadora") +
                field("Servidor", "Vivo, São Paulo") +
                field("Resultado completo", "https://www.speedtest.net/result/c/abc") +
                sub("Latência multi-região") + field("br-sao-paulo", "18 ms") + field("us-east-1", "141 ms") +
                field("eu-west-1", "FALHA"));

  SpeedResult cf;
  cf.Source = "cloudflare";
  cf.DownloadMbps = 40;
  cf.ServerName = "speed.cloudflare.com";
  cf.ISP = "  ";
  EXPECT_EQ(render([&](formatter& f) { writeSpeedSection(f, cf); }),
            title("VELOCIDADE") + field("Fonte", "cloudflare") + field("Download", "40.00 Mbps") + field("ISP", "-") +
                field("Servidor", "speed.cloudflare.com"));
}

// ------------------------------------------------------------ connectivity

TEST(WebSectionConnectivity, BothAbsentWritesNothing) {
  EXPECT_EQ(render([](formatter& f) { writeConnectivitySection(f, std::nullopt, std::nullopt); }), "");
}

TEST(WebSectionConnectivity, Full) {
  MTUResult m{"eth0", 9000, 1500, true, "Path MTU menor que interface — provável VPN/tunnel/PPPoE no caminho"};
  ConnectivityInfo c;
  c.CaptivePortal = CaptivePortalResult{false, "http://connectivitycheck.gstatic.com/generate_204", 204,
                                        "internet aberta"};
  c.DNSHijack = DNSHijackResult{"cloudflare-dns.com", {"104.16.248.249", "104.16.249.249"}, {"104.16.248.249"},
                                true, "192.168.0.1", "DNS local e público concordam"};
  c.HostsMods = {{"10.0.0.5", "intranet", "test"}, {"2001:db8::1234:5678:9abc", "portal", ""}};
  std::string want = title("CONECTIVIDADE AVANCADA") + sub("MTU") + field("Interface", "eth0") +
                     field("MTU configurado", "9000 bytes") + field("Path MTU", "1500 bytes") +
                     "  Path MTU menor que interface — provável VPN/tunnel/PPPoE no caminho\n" +
                     sub("Captive Portal") + field("Status", "NAO detectado") + field("HTTP", "204") +
                     field("Observação", "internet aberta") + sub("Verificação DNS (hijack)") +
                     field("Domínio testado", "cloudflare-dns.com") + field("DNS configurado", "192.168.0.1") +
                     field("IPs (DNS local)", "104.16.248.249, 104.16.249.249") +
                     field("IPs (1.1.1.1)", "104.16.248.249") + field("Resultado", "OK — DNS coerente") +
                     "  DNS local e público concordam\n" + sub("Modificações no arquivo hosts") +
                     "  10.0.0.5             -> intranet\n" + "  2001:db8::1234:5678:9abc -> portal\n";
  EXPECT_EQ(render([&](formatter& f) { writeConnectivitySection(f, c, m); }), want);
}

// UDP answers rewritten on the path agree with the local ones; the TCP
// answer shows them as intercepted, and that verdict comes first.
TEST(WebSectionConnectivity, InterceptedAndUncheckedTcp) {
  ConnectivityInfo c;
  c.DNSHijack = DNSHijackResult{"cloudflare-dns.com", {"10.9.9.9"}, {"10.9.9.9"}, true, "", "nota"};
  c.DNSHijack->IPsFromPublicTCP = {"104.16.248.249", "104.16.249.249"};
  c.DNSHijack->Intercepted = true;
  std::string head = title("CONECTIVIDADE AVANCADA") + sub("Verificação DNS (hijack)") +
                     field("Domínio testado", "cloudflare-dns.com") + field("IPs (DNS local)", "10.9.9.9") +
                     field("IPs (1.1.1.1)", "10.9.9.9");
  EXPECT_EQ(render([&](formatter& f) { writeConnectivitySection(f, c, std::nullopt); }),
            head + field("IPs (1.1.1.1 TCP)", "104.16.248.249, 104.16.249.249") +
                field("Resultado", "ALERTA — DNS interceptado (respostas UDP/53 reescritas)") + "  nota\n");

  c.DNSHijack->IPsFromPublicTCP.clear();
  c.DNSHijack->Intercepted = false;
  c.DNSHijack->PublicTCPError = "lookup cloudflare-dns.com on 1.1.1.1:53: connection refused";
  EXPECT_EQ(render([&](formatter& f) { writeConnectivitySection(f, c, std::nullopt); }),
            head + field("Resultado", "OK — DNS coerente") + "  nota\n" +
                "  Consulta por TCP/53 sem resposta, interceptação não verificada: lookup cloudflare-dns.com on "
                "1.1.1.1:53: connection refused\n");
}

TEST(WebSectionConnectivity, FailuresAndEstimates) {
  MTUResult m{"wlan0", 1200, 1200, false, "MTU muito baixo (<1280) — IPv6 falha. Verificar VPN/MTU clamping."};
  ConnectivityInfo c;
  c.CaptivePortal = CaptivePortalResult{false, "http://x/generate_204", 0, "sem internet ou DNS falhou: timeout"};
  c.DNSHijack = DNSHijackResult{"cloudflare-dns.com", {}, {}, false, "", "resolução local falhou: no such host"};
  std::string want = title("CONECTIVIDADE AVANCADA") + sub("MTU") + field("Interface", "wlan0") +
                     field("MTU configurado", "1200 bytes") + field("Path MTU", "1200 bytes (estimado)") +
                     "  MTU muito baixo (<1280) — IPv6 falha. Verificar VPN/MTU clamping.\n" + sub("Captive Portal") +
                     field("Status", "NAO detectado") + field("Observação", "sem internet ou DNS falhou: timeout") +
                     sub("Verificação DNS (hijack)") + field("Domínio testado", "cloudflare-dns.com") +
                     field("Resultado", "INCONCLUSIVO — resolução local falhou") +
                     "  resolução local falhou: no such host\n";
  EXPECT_EQ(render([&](formatter& f) { writeConnectivitySection(f, c, m); }), want);

  MTUResult none{"", -1, -1, false, "Path MTU não testável; assumindo MTU da interface"};
  EXPECT_EQ(render([&](formatter& f) { writeConnectivitySection(f, std::nullopt, none); }),
            title("CONECTIVIDADE AVANCADA") + sub("MTU") + field("Interface", "") +
                "  Path MTU não testável; assumindo MTU da interface\n");

  ConnectivityInfo portal;
  portal.CaptivePortal = CaptivePortalResult{true, "http://x/", 302, "redirecionado para login (captive portal)"};
  EXPECT_EQ(render([&](formatter& f) { writeConnectivitySection(f, portal, std::nullopt); }),
            title("CONECTIVIDADE AVANCADA") + sub("Captive Portal") + field("Status", "DETECTADO") +
                field("HTTP", "302") + field("Observação", "redirecionado para login (captive portal)"));
}

}  // namespace
}  // namespace corvane
