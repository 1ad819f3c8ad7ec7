#include "model/msp.h"

#include <cmath>

namespace corvane {

void writeValue(json::Writer& w, const MSPHealth& v) {
  w.beginObject();
  w.field("proxy_configured", v.ProxyConfigured);
  w.fieldOmitEmpty("proxy_server", v.ProxyServer);
  w.fieldOmitEmpty("proxy_auto_url", v.ProxyAutoURL);
  w.field("proxy_auto_detect", v.ProxyAutoDetect);
  w.fieldOmitEmpty("proxy_notes", v.ProxyNotes);
  w.fieldOmitEmpty("default_gateway", v.DefaultGateway);
  w.field("gateway_reachable", v.GatewayReachable);
  w.field("gateway_rtt_ms", v.GatewayRTTms);
  w.field("apipa_detected", v.APIPADetected);
  w.fieldOmitEmpty("apipa_interface", v.APIPAInterface);
  w.fieldOmitEmpty("findings", v.Findings);
  w.fieldOmitEmpty("gateway_answered_by", v.GatewayAnsweredBy);
  w.endObject();
}

void buildMSPFindings(MSPHealth& m) {
  if (m.ProxyConfigured && !m.ProxyServer.empty())
    m.Findings.push_back("Proxy estático configurado (" + m.ProxyServer +
                         ") — conexões passam por ele; se o app não respeita o proxy, pode falhar mesmo com internet "
                         "OK.");
  if (m.APIPADetected)
    m.Findings.push_back("Endereço APIPA (169.254.x.x) na interface " + m.APIPAInterface +
                         " — o DHCP FALHOU. A máquina não obteve IP válido; sem conectividade de rede real.");
  if (!m.DefaultGateway.empty() && !m.GatewayReachable)
    m.Findings.push_back("Gateway padrão (" + m.DefaultGateway +
                         ") NÃO responde — problema na LAN/Wi-Fi/cabo local (antes do provedor). Isola falha como "
                         "local, não do ISP.");
  else if (m.GatewayReachable && m.GatewayRTTms > 50)
    m.Findings.push_back("Gateway responde mas com latência alta (~" + std::to_string(m.GatewayRTTms) +
                         "ms) — possível saturação de LAN ou Wi-Fi fraco.");
}

void creditGatewayAnswers(MSPHealth& m, const std::vector<PingResult>& pings, const std::vector<TcpResult>& tcp) {
  if (m.DefaultGateway.empty() || m.GatewayReachable) return;
  for (const auto& p : pings)
    if (p.Target == m.DefaultGateway && p.Error.empty() && p.Recv > 0) {
      m.GatewayReachable = true;
      m.GatewayAnsweredBy = "ping";
      m.GatewayRTTms = static_cast<int>(std::lround(p.AvgMs));
      break;
    }
  if (!m.GatewayReachable) {
    bool forwarded = false;
    for (const auto& p : pings)
      if (p.Target != m.DefaultGateway && p.Error.empty() && p.Recv > 0) forwarded = true;
    for (const auto& t : tcp)
      if (t.Success) forwarded = true;
    if (!forwarded) return;
    // Alive, with no round trip of its own to show.
    m.GatewayReachable = true;
    m.GatewayAnsweredBy = "trafego";
    m.GatewayRTTms = 0;
  }
  m.Findings.clear();
  buildMSPFindings(m);
}

}  // namespace corvane
