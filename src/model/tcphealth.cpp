#include "model/tcphealth.h"

#include <algorithm>

namespace corvane {

void writeValue(json::Writer& w, const TCPHealth& v) {
  w.beginObject();
  w.field("SegmentsSent", v.SegmentsSent);
  w.field("SegmentsRetrans", v.SegmentsRetrans);
  w.field("RetransRatePct", v.RetransRatePct);
  w.field("ResetsReceived", v.ResetsReceived);
  w.field("ConnectionsActive", v.ConnectionsActive);
  w.field("Note", v.Note);
  w.field("WindowSec", v.WindowSec);
  w.field("SynRetrans", v.SynRetrans);
  w.field("DataRetransRatePct", v.DataRetransRatePct);
  w.field("SegmentsReceived", v.SegmentsReceived);
  w.field("OutOfOrderReceived", v.OutOfOrderReceived);
  w.field("OutOfOrderPct", v.OutOfOrderPct);
  w.endObject();
}

double tcpDataRetransPct(const TCPHealth& t) {
  // From the counters themselves, so a record without the SYN count (none
  // were retried, or it was made before they were read) judges the whole rate.
  if (t.SynRetrans > 0 && t.SegmentsSent > 0)
    return static_cast<double>(std::max(0LL, t.SegmentsRetrans - t.SynRetrans)) /
           static_cast<double>(t.SegmentsSent) * 100;
  return t.RetransRatePct;
}

double tcpPathLossPct(const TCPHealth& t) { return std::max(tcpDataRetransPct(t), t.OutOfOrderPct); }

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
