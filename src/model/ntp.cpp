#include "model/ntp.h"
#include "base/text.h"

namespace corvane {

void writeValue(json::Writer& w, const NTPServerProbe& v) {
  w.beginObject();
  w.field("server", v.Server);
  w.field("reachable", v.Reachable);
  w.field("offset_sec", v.OffsetSec);
  w.field("rtt_ms", v.RTTms);
  w.fieldOmitEmpty("stratum", v.Stratum);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

void writeValue(json::Writer& w, const NTPDriftResult& v) {
  w.beginObject();
  w.field("servers", v.Servers);
  w.field("max_abs_offset_sec", v.MaxAbsOffsetSec);
  w.field("any_reachable", v.AnyReachable);
  w.field("duration_ms", v.DurationMs);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

std::string FormatOffset(double sec) {
  if (sec >= 0) return strf("+%.3fs", sec);
  return strf("%.3fs", sec);
}

}  // namespace corvane
