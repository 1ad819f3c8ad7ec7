// Every parser of an outside service's reply on the same bytes: the three
// geolocation services, InternetDB, the Microsoft 365 status feed and the
// release manifest.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "autoupdate/autoupdate.h"
#include "collect/web/m365.h"
#include "geoip/geoip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  ExternalGeoResult g;
  geoip::parseIPWhois(body, g);
  geoip::parseIPApiCo(body, "ipapi.co", g);
  geoip::parseIPApiCom(body, "ip-api.com", g);
  WANExposure e;
  geoip::parseInternetDB(body, e);
  std::vector<M365HealthIssue> issues;
  m365::parseStatusFeed(body, issues);
  Manifest m;
  autoupdate::parseManifest(body, m);
  m365::pageInTrouble(200, body);
  return 0;
}
