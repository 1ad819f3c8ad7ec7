// "DIAGNÓSTICO DE SITE": the URL test.
#include "base/text.h"
#include "report/sections.h"

namespace corvane {

namespace {

const char* band(double v, double ok, double warn) {
  if (v <= ok) return "[OK]";
  if (v <= warn) return "[AVISO]";
  return "[RUIM]";
}

}  // namespace

void writeURLTestSection(formatter& f, const std::optional<URLTestResult>& u) {
  f.writeSection("DIAGNÓSTICO DE SITE");
  if (!u) {
    f.writeLine("  [teste de URL não executado — use -url https://www.exemplo.com.br]");
    return;
  }
  f.writeField("URL testada", u->URL);
  if (!u->Reachable) {
    f.writeField("Acessível", "NÃO");
    if (!u->Error.empty()) f.writeLine("  Erro: " + u->Error);
    return;
  }
  f.writeField("Acessível", strf("SIM  (HTTP %d)", u->StatusCode));
  f.writeField("Latência HTTP", strf("%lld ms", u->HTTPLatencyMs));
  if (u->DNSResolveMs > 0) f.writeField("DNS Resolve", strf("%lld ms", u->DNSResolveMs));
  if (u->TLSHandshakeMs > 0) f.writeField("TLS Handshake", strf("%lld ms", u->TLSHandshakeMs));
  if (u->TTFBMs > 0) f.writeField("TTFB", strf("%lld ms", u->TTFBMs));
  if (u->RedirectCount > 0) f.writeField("Redirecionamentos", strf("%d  (%s)", u->RedirectCount, u->FinalURL.c_str()));
  if (u->SSLValid) {
    f.writeSub("SSL/TLS");
    f.writeField("Certificado", "VÁLIDO");
    const char* suffix = u->SSLExpireDays < 7 ? "  [CRÍTICO]" : u->SSLExpireDays < 30 ? "  [AVISO]" : "";
    f.writeField("Vence em", strf("%d dias%s", u->SSLExpireDays, suffix));
    if (!u->SSLIssuer.empty()) f.writeField("Emissor", u->SSLIssuer);
    if (!u->SSLCommonName.empty()) f.writeField("Domínio", u->SSLCommonName);
  }
  if (u->PageSpeedScore < 0) return;
  f.writeSub("Performance Web (Google PageSpeed)");
  int s = u->PageSpeedScore;
  const char* label = s >= 90 ? "BOM" : s >= 50 ? "MELHORAR" : "RUIM";
  f.writeField("Score Desktop", strf("%d/100  [%s]", s, label));
  f.writeLine("  " + padRight("LCP:", 28) + strf(" %.2f s   %s", u->LCP, band(u->LCP, 2.5, 4)));
  f.writeLine("  " + padRight("FCP:", 28) + strf(" %.2f s   %s", u->FCP, band(u->FCP, 1.8, 3)));
  f.writeLine("  " + padRight("CLS:", 28) + strf(" %.3f     %s", u->CLS, band(u->CLS, 0.1, 0.25)));
  f.writeLine("  " + padRight("TBT:", 28) + strf(" %.0f ms  %s", u->TBT, band(u->TBT, 200, 600)));
}

}  // namespace corvane
