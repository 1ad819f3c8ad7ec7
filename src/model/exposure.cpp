#include "model/exposure.h"

namespace corvane {

void writeValue(json::Writer& w, const WANExposure& v) {
  w.beginObject();
  auto list = [&w](std::string_view key, const auto& l, bool filled) {
    if (filled) w.fieldList(key, l);
    else w.field(key, l);
  };
  w.field("ip", v.IP);
  list("ports", v.Ports, v.PortsFilled || !v.Ports.empty());
  list("vulns", v.Vulns, v.VulnsFilled || !v.Vulns.empty());
  list("hostnames", v.Hostnames, v.HostnamesFilled || !v.Hostnames.empty());
  list("tags", v.Tags, v.TagsFilled || !v.Tags.empty());
  w.field("found", v.Found);
  w.fieldOmitEmpty("error", v.Error);
  w.endObject();
}

const std::vector<int>& dangerousPorts() {
  static const std::vector<int> ports = {22, 23, 445, 1433, 3306, 3389, 5432, 5900, 6379, 8086, 9200, 27017};
  return ports;
}

}  // namespace corvane
