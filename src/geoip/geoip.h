// Geolocation database, public address and internet exposure.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "model/diagdata.h"

namespace corvane {

// <cache>/corvane/IP2LOCATION-LITE-DB11.BIN; pure computation.
std::string DBPath();
// Brings the local database copy up to date; silent, never fails.
void EnsureDBBlocking(std::stop_token stop = {});
// Opens the database, looks `ip` up and closes it again. *err: "" or
// "falha ao abrir DB: ..." / "lookup falhou: ...".
GeoResult LookupIP(const std::string& dbPath, const std::string& ip, std::string* err);

WANInfo GetWANInfo(const std::string& dbPath);
WANExposure GetShodanExposure(const std::string& ip, std::stop_token stop = {});


namespace geoip {

// User-Agent of the geolocation services.
inline constexpr const char* kGeoUserAgent = "ORVELTA-Corvane/2.4";

// ---- geolocation database -------------------------------------------------

// Cache directory from XDG_CACHE_HOME / HOME values (nullptr = unset).
std::string cacheDir(const char* xdgCacheHome, const char* home);
// Lexical clean-up of a slash-separated path ("a//b/../c" -> "a/c").
std::string cleanPath(std::string_view p);

inline constexpr long long kMinDBSize = 3LL * 1024 * 1024;  // smaller downloads are refused

struct DBSource {
  std::string tagURL;
  std::string dbURL;
  Duration tagLimit = std::chrono::seconds(10);
  Duration dbLimit = std::chrono::seconds(60);
  // Largest database accepted: the editions weigh tens of megabytes.
  long long maxDBSize = 256LL << 20;
};
DBSource releaseDBSource();
// EnsureDBBlocking with an explicit database path and source.
void ensureDB(const std::string& dbPath, const DBSource& src, std::stop_token stop);

// ---- public address and external geolocation -----------------------------

struct WANServices {
  std::vector<std::string> publicIPURLs;  // in order of preference
  std::string ipwhoisBase;                // scheme://host[:port], no trailing slash
  std::string ipapiBase;
  std::string ipapiComBase;
  std::string ipapiName;     // host names used in the services' error texts
  std::string ipapiComName;
  Duration publicIPLimit = std::chrono::seconds(5);
  // How long one address service may stay quiet before the next is asked
  // beside it.
  Duration publicIPStagger = std::chrono::seconds(1);
  Duration geoOverall = std::chrono::seconds(6);
  Duration geoEach = std::chrono::seconds(4);
};
WANServices defaultWANServices();

WANInfo getWANInfo(const std::string& dbPath, const WANServices& s);
std::string GetPublicIP(const Context& ctx, const WANServices& s, std::string* err);
std::string fetchPublicIP(const Context& ctx, const std::string& url, Duration limit, std::string* err);
ExternalGeoResult LookupIPExternal(const Context& ctx, const std::string& ip, const WANServices& s, std::string* err);
ExternalGeoResult fetchIPWhois(const Context& ctx, const std::string& ip, const WANServices& s, std::string* err);
ExternalGeoResult fetchIPApiCo(const Context& ctx, const std::string& ip, const WANServices& s, std::string* err);
ExternalGeoResult fetchIPApiCom(const Context& ctx, const std::string& ip, const WANServices& s, std::string* err);
// The common GET of the geolocation services (status not examined; handed
// back through `status` when asked).
std::string httpGet(const Context& ctx, const std::string& url, Duration limit, std::string* err,
                    const std::optional<std::string>& userAgent = kGeoUserAgent, int* status = nullptr);

// Reply parsers: "" or the error text.
std::string parseIPWhois(std::string_view body, ExternalGeoResult& out);
std::string parseIPApiCo(std::string_view body, const std::string& hostName, ExternalGeoResult& out);
std::string parseIPApiCom(std::string_view body, const std::string& hostName, ExternalGeoResult& out);

// Percent-escapes a value used as one URL path segment: an address text
// from an outside service can never add path pieces, a query or a fragment.
std::string pathSegment(std::string_view s);

// ---- exposure ----------------------------------------------------------------

struct ExposureService {
  std::string base;  // scheme://host[:port]
  Duration limit = std::chrono::seconds(8);
};
ExposureService defaultExposureService();
WANExposure getShodanExposure(const Context& ctx, const std::string& ip, const ExposureService& s);
// Fills Ports/Vulns/Hostnames/Tags from a 200 reply; "" or the decoder's error.
std::string parseInternetDB(std::string_view body, WANExposure& out);

// Bodies of the small JSON and text services are read up to this size; a
// larger answer is treated as a read failure instead of being held in memory.
inline constexpr long long kSmallBodyCap = 1 << 20;


}  // namespace geoip
}  // namespace corvane
