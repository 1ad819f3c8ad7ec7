// "SAUDE DE REDE (PROXY / GATEWAY)": written only when there is something to
// say (a proxy, a silent or slow gateway, or a failed DHCP lease).
#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeMSPHealthSection(formatter& f, const std::optional<MSPHealth>& rec) {
  if (!rec) return;
  const MSPHealth& m = *rec;
  const bool gatewayTrouble = !m.DefaultGateway.empty() && (!m.GatewayReachable || m.GatewayRTTms > 50);
  if (!m.ProxyConfigured && !gatewayTrouble && !m.APIPADetected) return;

  f.writeSection("SAUDE DE REDE (PROXY / GATEWAY)");
  if (m.ProxyConfigured) {
    f.writeSub("Proxy");
    if (!m.ProxyServer.empty()) f.writeField("Proxy estático", m.ProxyServer);
  }
  if (!m.DefaultGateway.empty()) {
    f.writeSub("Gateway / LAN");
    f.writeField("Gateway padrão", m.DefaultGateway);
    std::string reach = "não responde";
    if (m.GatewayAnsweredBy == "ping") reach = strf("responde ao ping (~%dms); portas TCP 53/80/443 filtradas", m.GatewayRTTms);
    else if (m.GatewayAnsweredBy == "trafego") reach = "encaminha o tráfego da internet; não respondeu a ping nem às portas TCP 53/80/443";
    else if (m.GatewayReachable) reach = strf("responde (~%dms)", m.GatewayRTTms);
    f.writeField("Alcance ao gateway", reach);
  }
  if (m.APIPADetected)
    f.writeField("APIPA (DHCP falhou)", "SIM — interface " + m.APIPAInterface + " com 169.254.x.x");
  if (!m.Findings.empty()) {
    f.writeSub("Achados");
    for (const auto& x : m.Findings) f.writeLine("  • " + x);
  }
}

}  // namespace corvane
