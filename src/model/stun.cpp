#include "model/stun.h"

namespace corvane {

void writeValue(json::Writer& w, const NATTypeResult& v) {
  w.beginObject();
  w.field("nat_type", v.NATType);
  w.field("mapped_address", v.MappedAddress);
  w.field("local_address", v.LocalAddress);
  w.field("server", v.Server);
  w.field("rtt_ms", v.RTTms);
  w.field("reachable", v.Reachable);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

// Consumers read this record by its field names, so the keys are those.
void writeValue(json::Writer& w, const TeamsVoIPResult& v) {
  w.beginObject();
  w.field("STUNReachable", v.STUNReachable);
  w.field("RTTMs", v.RTTMs);
  w.field("STUNServer", v.STUNServer);
  w.field("PublicIP", v.PublicIP);
  w.field("PublicPort", v.PublicPort);
  w.field("Note", v.Note);
  w.endObject();
}

}  // namespace corvane
