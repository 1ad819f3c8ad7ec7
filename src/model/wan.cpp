#include "model/wan.h"

namespace corvane {

void writeValue(json::Writer& w, const WANInfo& v) {
  w.beginObject();
  w.field("PublicIP", v.PublicIP);
  w.field("CountryCode", v.CountryCode);
  w.field("Country", v.Country);
  w.field("Region", v.Region);
  w.field("City", v.City);
  w.field("ISP", v.ISP);
  w.field("ASN", v.ASN);
  w.field("GeoAvail", v.GeoAvail);
  w.field("Error", v.Error);
  w.endObject();
}

}  // namespace corvane
