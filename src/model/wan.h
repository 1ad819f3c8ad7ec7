// Records of the public-address and geolocation lookups.
#pragma once

#include <string>

#include "base/json_writer.h"

namespace corvane {

// Answer of the local geolocation database for one address. ISP and ASN hold
// the reader's "unavailable" text with the database edition we ship.
struct GeoResult {
  std::string PublicIP;     // the address looked up, unchanged
  std::string Country;      // long country name
  std::string CountryCode;  // two-letter code
  std::string Region;
  std::string City;
  std::string ISP;
  std::string ASN;
};

// Answer of one external geolocation service.
struct ExternalGeoResult {
  std::string Country;
  std::string CountryCode;
  std::string Region;
  std::string City;
  std::string ISP;
  std::string ASN;
};

// How the machine reaches the internet: public address and its location.
struct WANInfo {
  std::string PublicIP;     // trimmed; empty when no address service answered
  std::string CountryCode;
  std::string Country;
  std::string Region;
  std::string City;
  std::string ISP;          // only from the external services
  std::string ASN;          // "AS" + digits; only from the external services
  bool GeoAvail = false;    // geolocation fields were filled
  std::string Error;        // "sem conexão com a internet" / "geolocalização indisponível"
};

// The lookup answers are internal; only WANInfo reaches the JSON output.
void writeValue(json::Writer& w, const WANInfo& v);

}  // namespace corvane
