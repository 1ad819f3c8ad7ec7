#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeNetSection(formatter& f, const std::optional<NetInfo>& n) {
  f.writeSection("REDE");
  if (!n) {
    f.writeLine("  [erro ao coletar informações de rede]");
    return;
  }
  f.writeField("Gateway Padrão", dash(n->DefaultGateway));
  f.writeField("DNS Servers", join(n->DNSServers, ", "));
  f.writeField("Adaptador Principal", dash(n->PrimaryAdapter));
  f.writeField("Proxy", n->ProxyEnabled ? "Sim (" + dash(n->ProxyServer) + ")" : "Não");
  if (n->IPv6Only) f.writeField("Conectividade", "somente IPv6 (nenhuma rota IPv4 para a internet)");
  if (!n->DNSStub.empty()) f.writeField("Resolver local", n->DNSStub + " — DNS Servers acima são os de upstream");
  for (const auto& a : n->Adapters) {
    f.writeSub(a.Name);
    f.writeField("Descrição", dash(a.Description));
    f.writeField("MAC", dash(a.MACAddress));
    f.writeField("IP(s)", join(a.IPAddresses, ", "));
    f.writeField("Gateway", dash(a.Gateway));
    // Only a lease or a DHCP route is evidence; without one it is not known.
    f.writeField("DHCP", a.DHCPEnabled ? "Sim" : "-");
    if (!a.WiFi) continue;
    const WiFiDetail& w = *a.WiFi;
    f.writeLine("");
    f.writeLine("    Wi-Fi:");
    f.writeField("  SSID", dash(w.SSID));
    f.writeField("  BSSID", dash(w.BSSID));
    f.writeField("  Sinal", dash(w.Signal));
    f.writeField("  Canal", dash(w.Channel));
    f.writeField("  Banda", dash(w.Band));
    f.writeField("  Tipo de Rádio", dash(w.RadioType));
    f.writeField("  Taxa Rx/Tx", dash(w.RxRate) + " / " + dash(w.TxRate) + " Mbps");
    f.writeField("  Autenticação", dash(w.Auth));
    f.writeField("  Criptografia", dash(w.Cipher));
  }
}

}  // namespace corvane
