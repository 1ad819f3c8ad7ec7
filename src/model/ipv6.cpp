#include "model/ipv6.h"

namespace corvane {

void writeValue(json::Writer& w, const IPv6TargetTest& v) {
  w.beginObject();
  w.field("hostname", v.Hostname);
  w.field("aaaa_resolved", v.AAAAResolved);
  w.fieldOmitEmpty("aaaa_address", v.AAAAAddress);
  w.field("tcpv6_connected", v.TCPv6Connected);
  w.field("tcpv6_port", v.TCPv6Port);
  w.field("tcpv6_rtt_ms", v.TCPv6RTTms);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

void writeValue(json::Writer& w, const IPv6Result& v) {
  w.beginObject();
  w.field("has_ipv6_address", v.HasIPv6Address);
  w.fieldOmitEmpty("ipv6_addresses", v.IPv6Addresses);
  w.field("aaaa_resolves", v.AAAAResolves);
  w.field("tcpv6_reachable", v.TCPv6Reachable);
  w.fieldOmitEmpty("targets", v.Targets);
  w.field("duration_ms", v.DurationMs);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

}  // namespace corvane
