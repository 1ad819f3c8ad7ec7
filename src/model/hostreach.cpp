#include "model/hostreach.h"

namespace corvane {

void writeValue(json::Writer& w, const PortResult& v) {
  w.beginObject();
  w.field("port", v.Port);
  w.field("service", v.Service);
  w.field("open", v.Open);
  w.field("rtt_ms", v.RTTms);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

void writeValue(json::Writer& w, const PortCheckResult& v) {
  w.beginObject();
  w.field("host", v.Host);
  w.fieldOmitEmpty("resolved", v.Resolved);
  w.field("results", v.Results);
  w.field("duration_ms", v.DurationMs);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

void writeValue(json::Writer& w, const HostReachResult& v) {
  w.beginObject();
  w.field("target", v.Target);
  w.field("host", v.Host);
  w.field("port", v.Port);
  w.field("resolved_ip", v.ResolvedIP);
  w.fieldOmitEmpty("dns_error", v.DNSError);
  w.field("ping_ok", v.PingOK);
  w.field("ping_rtt_ms", v.PingRTTms);
  w.field("port_results", v.PortResults);
  w.field("any_port_open", v.AnyPortOpen);
  w.fieldOmitEmpty("egress_iface", v.EgressIface);
  w.fieldOmitEmpty("egress_gateway", v.EgressGateway);
  w.field("via_vpn", v.ViaVPN);
  w.fieldOmitEmpty("vpn_product", v.VPNProduct);
  w.fieldOmitEmpty("route_note", v.RouteNote);
  w.field("summary", v.Summary);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

}  // namespace corvane
