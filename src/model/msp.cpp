#include "model/msp.h"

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
  w.endObject();
}

}  // namespace corvane
