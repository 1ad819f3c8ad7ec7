// Link throughput (the Ookla CLI when installed, otherwise a timed
// download from Cloudflare's speed-test service) and HTTP round trips to
// three cloud regions.
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/http.h"
#include "base/text.h"
#include "collect/cmd.h"
#include "collect/web.h"

namespace corvane {

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

constexpr long long kBrokenReadMinBytes = 5000000;  // enough data for a figure despite a broken read
const char* const kUARegion = "ORVELTA-Corvane/2.7";

std::string typeErr(const Json& v, const char* field) {
  return std::string("cannot unmarshal ") + v.type_name() + " into field " + field;
}

// Reads one member as a typed decoder does: absent or null keeps the zero
// value, any other mismatch is an error.
bool readObj(const Json& obj, const char* key, const Json*& out, std::string& err) {
  out = nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_object()) {
    err = typeErr(*it, key);
    return false;
  }
  out = &*it;
  return true;
}

bool readInt(const Json* obj, const char* key, long long& out, std::string& err) {
  if (!obj) return true;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return true;
  if (it->is_number_unsigned()) {
    if (it->get<unsigned long long>() > 9223372036854775807ULL) {
      err = std::string("number out of range for field ") + key;
      return false;
    }
    out = static_cast<long long>(it->get<unsigned long long>());
    return true;
  }
  if (!it->is_number_integer()) {
    err = typeErr(*it, key);
    return false;
  }
  out = it->get<long long>();
  return true;
}

bool readFloat(const Json* obj, const char* key, double& out, std::string& err) {
  if (!obj) return true;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return true;
  if (!it->is_number()) {
    err = typeErr(*it, key);
    return false;
  }
  out = it->get<double>();
  if (!std::isfinite(out)) {
    err = std::string("number out of range for field ") + key;
    return false;
  }
  return true;
}

bool readStr(const Json* obj, const char* key, std::string& out, std::string& err) {
  if (!obj) return true;
  auto it = obj->find(key);
  if (it == obj->end() || it->is_null()) return true;
  if (!it->is_string()) {
    err = typeErr(*it, key);
    return false;
  }
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::string parseOoklaOutput(std::string_view out, SpeedResult& r) {
  Json doc = Json::parse(out, nullptr, false);
  if (doc.is_discarded()) {
    bool blank = trimSpace(out).empty();
    return blank ? "unexpected end of JSON input" : "invalid JSON document";
  }
  if (doc.is_null()) doc = Json::object();
  if (!doc.is_object()) return std::string("cannot unmarshal ") + doc.type_name() + " into the result";
  std::string err;
  const Json *dl, *ul, *ping, *server, *result;
  long long down = 0, up = 0;
  double latency = 0;
  std::string isp, name, location, url;
  if (!readObj(doc, "download", dl, err) || !readObj(doc, "upload", ul, err) || !readObj(doc, "ping", ping, err) ||
      !readObj(doc, "server", server, err) || !readObj(doc, "result", result, err) ||
      !readInt(dl, "bandwidth", down, err) || !readInt(ul, "bandwidth", up, err) ||
      !readFloat(ping, "latency", latency, err) || !readStr(&doc, "isp", isp, err) ||
      !readStr(server, "name", name, err) || !readStr(server, "location", location, err) ||
      !readStr(result, "url", url, err))
    return err;
  r.DownloadMbps = static_cast<double>(down) * 8 / 1000000;
  r.UploadMbps = static_cast<double>(up) * 8 / 1000000;
  r.PingMs = latency;
  r.ISP = isp;
  r.ServerName = name + ", " + location;
  r.ResultURL = url;
  return "";
}

SpeedResult runOokla(const std::string& path, Duration limit) {
  SpeedResult r;
  r.Source = "ookla";
  // Standard output only: the CLI's warnings on standard error must not
  // spoil the JSON.
  auto cmd = hiddenCmdTimeout(limit, path, {"--format=json", "--accept-license", "--accept-gdpr"});
  auto res = cmd->output();
  if (!res.ok()) {
    r.Error = "ookla exec: " + res.error;
    return r;
  }
  if (auto e = parseOoklaOutput(res.output, r); !e.empty()) r.Error = "ookla json: " + e;
  return r;
}

SpeedResult runCloudflareFallback(const CloudflareOptions& o) {
  SpeedResult r;
  r.Source = "cloudflare";
  http::Request req;
  req.url = o.url;
  req.timeout = o.timeout;
  req.discardBody = true;  // counted as it arrives, never held
  // Warm-up: opens the path (DNS, TCP, TLS, server caches); its outcome
  // does not matter.
  http::perform(req);

  auto start = Clock::now();
  auto resp = http::perform(req);
  auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (resp.status == 0) {
    r.Error = "cloudflare download: " + (resp.error.empty() ? std::string("no response") : resp.error);
    return r;
  }
  if (resp.status < 200 || resp.status > 299) {
    // An error page is no measurement of the link.
    r.Error = strf("cloudflare download: unexpected status %d %s", resp.status, resp.reason.c_str());
    r.Error = trimSpace(r.Error);
    return r;
  }
  if (!resp.ok() && resp.bodyBytes < kBrokenReadMinBytes) {
    r.Error = "cloudflare read: " + resp.error;
    return r;
  }
  if (elapsed > 0) {
    r.DownloadMbps = static_cast<double>(resp.bodyBytes) * 8 / elapsed / 1000000;
    ParsedURL p;
    parseURL(o.url, p);
    r.ServerName = p.hostname();
  }
  return r;
}

const std::vector<RegionTarget>& regionTargets() {
  static const std::vector<RegionTarget> t = {
      {"br-sao-paulo", "https://" + endpoints::kS3SaoPaulo + "/"},
      {"us-east-1", "https://" + endpoints::kS3Virginia + "/"},
      {"eu-west-1", "https://" + endpoints::kS3Ireland + "/"},
  };
  return t;
}

std::vector<RegionLatency> MeasureRegionLatency(const std::vector<RegionTarget>& targets, Duration timeout) {
  std::vector<RegionLatency> out(targets.size());
  {
    std::vector<std::jthread> tasks;
    for (size_t i = 0; i < targets.size(); ++i) {
      tasks.emplace_back([&, i] {
        RegionLatency& l = out[i];  // this task's own slot
        l.Region = targets[i].Region;
        l.Endpoint = targets[i].Endpoint;
        http::Request req;
        req.method = "HEAD";
        req.url = targets[i].Endpoint;
        req.userAgent = kUARegion;
        req.timeout = timeout;
        auto t0 = Clock::now();
        auto resp = http::perform(req);
        auto ms = toMillis(std::chrono::duration_cast<Duration>(Clock::now() - t0));
        if (resp.status == 0) return;
        l.RTTMs = static_cast<double>(ms);
        l.OK = resp.status < 500;
      });
    }
  }  // joined here
  return out;
}

SpeedResult runSpeedTest(const SpeedOptions& o) {
  SpeedResult r;
  std::string cli = lookPath("speedtest");
  if (!cli.empty()) {
    r = runOokla(cli, o.ooklaLimit);
    // A failed CLI run is replaced whole by the fallback.
    if (!r.Error.empty()) r = runCloudflareFallback(o.cloudflare);
  } else {
    r = runCloudflareFallback(o.cloudflare);
  }
  r.RegionLatency = MeasureRegionLatency(o.regions, o.regionTimeout);
  return r;
}

SpeedResult RunSpeedTest() { return runSpeedTest(SpeedOptions{}); }

}  // namespace corvane
