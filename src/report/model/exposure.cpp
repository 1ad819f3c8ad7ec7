#include "report/model/exposure.h"

namespace corvane {

void writeValue(json::Writer& w, const WANExposure& v) {
  w.beginObject();
  w.field("ip", v.IP);
  w.field("ports", v.Ports);
  w.field("vulns", v.Vulns);
  w.field("hostnames", v.Hostnames);
  w.field("tags", v.Tags);
  w.field("found", v.Found);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

}  // namespace corvane
