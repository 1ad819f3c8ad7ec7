#include "model/connectivity.h"

namespace corvane {

void writeValue(json::Writer& w, const CaptivePortalResult& v) {
  w.beginObject();
  w.field("Detected", v.Detected);
  w.field("Endpoint", v.Endpoint);
  w.field("Status", v.Status);
  w.field("Note", v.Note);
  w.endObject();
}

void writeValue(json::Writer& w, const HostsModification& v) {
  w.beginObject();
  w.field("IP", v.IP);
  w.field("Hostname", v.Hostname);
  w.field("Comment", v.Comment);
  w.endObject();
}

void writeValue(json::Writer& w, const DNSHijackResult& v) {
  w.beginObject();
  w.field("Domain", v.Domain);
  w.field("IPsFromConfig", v.IPsFromConfig);
  w.field("IPsFromPublic", v.IPsFromPublic);
  w.field("Match", v.Match);
  w.field("ConfigDNSServer", v.ConfigDNSServer);
  w.field("Note", v.Note);
  w.field("IPsFromPublicTCP", v.IPsFromPublicTCP);
  w.field("PublicTCPError", v.PublicTCPError);
  w.field("Intercepted", v.Intercepted);
  w.endObject();
}

void writeValue(json::Writer& w, const ConnectivityInfo& v) {
  w.beginObject();
  w.field("CaptivePortal", v.CaptivePortal);
  w.field("HostsMods", v.HostsMods);
  w.field("DNSHijack", v.DNSHijack);
  w.endObject();
}

void writeValue(json::Writer& w, const MTUResult& v) {
  w.beginObject();
  w.field("Interface", v.Interface);
  w.field("IfaceMTU", v.IfaceMTU);
  w.field("PathMTU", v.PathMTU);
  w.field("Probed", v.Probed);
  w.field("Note", v.Note);
  w.endObject();
}

}  // namespace corvane
