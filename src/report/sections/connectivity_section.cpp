// "CONECTIVIDADE AVANCADA": MTU, captive portal, DNS comparison and the
// hosts-file redirections.
#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeConnectivitySection(formatter& f, const std::optional<ConnectivityInfo>& c,
                              const std::optional<MTUResult>& mtu) {
  if (!c && !mtu) return;
  f.writeSection("CONECTIVIDADE AVANCADA");
  if (mtu) {
    f.writeSub("MTU");
    f.writeField("Interface", mtu->Interface);
    if (mtu->IfaceMTU > 0) f.writeField("MTU configurado", strf("%d bytes", mtu->IfaceMTU));
    if (mtu->PathMTU > 0)
      f.writeField("Path MTU", strf("%d bytes", mtu->PathMTU) + (mtu->Probed ? "" : " (estimado)"));
    if (!mtu->Note.empty()) f.writeLine("  " + mtu->Note);
  }
  if (!c) return;
  if (c->CaptivePortal) {
    const auto& p = *c->CaptivePortal;
    f.writeSub("Captive Portal");
    f.writeField("Status", p.Detected ? "DETECTADO" : "NAO detectado");
    if (p.Status > 0) f.writeField("HTTP", strf("%d", p.Status));
    if (!p.Note.empty()) f.writeField("Observação", p.Note);
  }
  if (c->DNSHijack) {
    const auto& d = *c->DNSHijack;
    f.writeSub("Verificação DNS (hijack)");
    f.writeField("Domínio testado", d.Domain);
    if (!d.ConfigDNSServer.empty()) f.writeField("DNS configurado", d.ConfigDNSServer);
    if (!d.IPsFromConfig.empty()) f.writeField("IPs (DNS local)", join(d.IPsFromConfig, ", "));
    if (!d.IPsFromPublic.empty()) f.writeField("IPs (1.1.1.1)", join(d.IPsFromPublic, ", "));
    if (!d.IPsFromPublicTCP.empty()) f.writeField("IPs (1.1.1.1 TCP)", join(d.IPsFromPublicTCP, ", "));
    // Divergent only when both resolvers answered and differ: a lookup that
    // failed compared nothing. Rewritten UDP answers come first: the local
    // and public answers then agree only because both were rewritten.
    if (d.Intercepted) f.writeField("Resultado", "ALERTA — DNS interceptado (respostas UDP/53 reescritas)");
    else if (d.Match) f.writeField("Resultado", "OK — DNS coerente");
    else if (dnsDiverged(d)) f.writeField("Resultado", "ALERTA — DNS divergente");
    else if (d.IPsFromConfig.empty()) f.writeField("Resultado", "INCONCLUSIVO — resolução local falhou");
    else f.writeField("Resultado", "INCONCLUSIVO — DNS público (1.1.1.1) inacessível, nada a comparar");
    if (!d.Note.empty()) f.writeLine("  " + d.Note);
    if (!d.PublicTCPError.empty() && !d.IPsFromPublic.empty())
      f.writeLine("  Consulta por TCP/53 sem resposta, interceptação não verificada: " + d.PublicTCPError);
  }
  if (!c->HostsMods.empty()) {
    f.writeSub("Modificações no arquivo hosts");
    for (const auto& h : c->HostsMods) f.writeLine("  " + padRight(h.IP, 20) + " -> " + h.Hostname);
  }
}

}  // namespace corvane
