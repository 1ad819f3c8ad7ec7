#include "model/tcphealth.h"

namespace corvane {

void writeValue(json::Writer& w, const TCPHealth& v) {
  w.beginObject();
  w.field("SegmentsSent", v.SegmentsSent);
  w.field("SegmentsRetrans", v.SegmentsRetrans);
  w.field("RetransRatePct", v.RetransRatePct);
  w.field("ResetsReceived", v.ResetsReceived);
  w.field("ConnectionsActive", v.ConnectionsActive);
  w.field("Note", v.Note);
  w.endObject();
}

void writeValue(json::Writer& w, const ReplaySample& v) {
  w.beginObject();
  w.field("Index", v.Index);
  w.field("Timestamp", v.Timestamp);
  w.field("PingResults", v.PingResults);
  w.field("URLTest", v.URLTest);
  w.endObject();
}

void writeValue(json::Writer& w, const ReplayInfo& v) {
  w.beginObject();
  w.field("Iterations", v.Iterations);
  w.field("IntervalSec", v.IntervalSec);
  w.field("Samples", v.Samples);
  w.field("Note", v.Note);
  w.endObject();
}

}  // namespace corvane
