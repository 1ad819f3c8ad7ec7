// What the internet already knows about the public address (Shodan
// InternetDB): open ports, known vulnerabilities, host names, tags.
#include "net/http.h"
#include "base/json_read.h"
#include "base/text.h"
#include "model/endpoints.h"
#include "geoip/geoip.h"

namespace corvane {

namespace geoip {

ExposureService defaultExposureService() {
  ExposureService s;
  s.base = "https://" + endpoints::kInternetDB;
  return s;
}

std::string parseInternetDB(std::string_view body, WANExposure& out) {
  nlohmann::json v;
  if (auto e = jsonread::decode(body, v); !e.empty()) return e;
  jsonread::Object o(v, "internetDBResponse");
  std::string ip;
  std::vector<std::string> cpes;  // decoded for its type only
  WANExposure r;
  o.str("ip", ip);
  o.intList("ports", r.Ports, &r.PortsFilled);
  o.strList("vulns", r.Vulns, &r.VulnsFilled);
  o.strList("hostnames", r.Hostnames, &r.HostnamesFilled);
  o.strList("tags", r.Tags, &r.TagsFilled);
  o.strList("cpes", cpes);
  if (!o.ok()) return o.err();
  out.Ports = std::move(r.Ports);
  out.Vulns = std::move(r.Vulns);
  out.Hostnames = std::move(r.Hostnames);
  out.Tags = std::move(r.Tags);
  out.PortsFilled = r.PortsFilled;
  out.VulnsFilled = r.VulnsFilled;
  out.HostnamesFilled = r.HostnamesFilled;
  out.TagsFilled = r.TagsFilled;
  return "";
}

WANExposure getShodanExposure(const Context& parent, const std::string& ip, const ExposureService& s) {
  WANExposure e;
  if (ip.empty()) {
    e.Error = "IP vazio";
    return e;
  }
  e.IP = ip;
  Context ctx = parent.withLimit(s.limit);
  Duration d = ctx.limit(s.limit);
  if (ctx.stop.stop_requested() || d <= Duration::zero()) {
    e.Error = ctx.doneReason();
    return e;
  }
  http::Request req;
  req.url = s.base + "/" + pathSegment(ip);
  req.timeout = d;
  req.stop = ctx.stop;
  req.userAgent = "ORVELTA-Corvane/4.0.0";
  req.maxBody = kSmallBodyCap;
  http::Response resp = http::perform(req);
  if (resp.status == 0) {
    e.Error = resp.error.empty() ? "no response" : resp.error;
    return e;
  }
  if (resp.status == 404) return e;  // not indexed: nothing known, no error
  if (resp.status != 200) {
    e.Error = strf("InternetDB HTTP %d", resp.status);
    return e;
  }
  if (!resp.ok()) {
    e.Error = resp.error;
    return e;
  }
  if (resp.truncated) {
    e.Error = strf("response body exceeds %lld bytes", kSmallBodyCap);
    return e;
  }
  if (auto err = parseInternetDB(resp.body, e); !err.empty()) {
    e.Error = err;
    return e;
  }
  e.Found = true;
  return e;
}

}  // namespace geoip

WANExposure GetShodanExposure(const std::string& ip, std::stop_token stop) {
  Context ctx;
  ctx.stop = stop;
  try {
    return geoip::getShodanExposure(ctx, ip, geoip::defaultExposureService());
  } catch (const std::exception& ex) {
    WANExposure e;
    e.IP = ip;
    e.Error = ex.what();
    return e;
  }
}

}  // namespace corvane
