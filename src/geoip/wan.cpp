// Public address, external geolocation (three racing services) and the
// local-database fall-back.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "net/http.h"
#include "net/ip.h"
#include "net/pathhints.h"
#include "base/json_read.h"
#include "base/text.h"
#include "model/endpoints.h"
#include "geoip/geoip.h"
#include "geoip/lingering.h"

namespace corvane {

namespace geoip {

namespace {

class Lingering {
 public:
  Lingering() {
    // Initialise the HTTP library (and its TLS library) before this registry
    // exists, so that at exit the registry is torn down — joining its tasks —
    // before their global state is.
    curl_global_init(CURL_GLOBAL_DEFAULT);
  }
  void adopt(std::jthread t, std::shared_ptr<std::atomic<bool>> done) {
    std::lock_guard<std::mutex> lk(m_);
    std::erase_if(tasks_, [](const Entry& e) { return e.done->load(); });  // joins them
    tasks_.push_back(Entry{std::move(done), std::move(t)});
  }

 private:
  struct Entry {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread task;
  };
  std::mutex m_;
  std::vector<Entry> tasks_;
};

}  // namespace

void adoptLingering(std::jthread task, std::shared_ptr<std::atomic<bool>> done) {
  static Lingering registry;
  registry.adopt(std::move(task), std::move(done));
}

std::string pathSegment(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == ':') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

WANServices defaultWANServices() {
  WANServices s;
  for (const auto* h : {&endpoints::kIPify, &endpoints::kIPify64, &endpoints::kAmazonCheckIP, &endpoints::kIcanhazip})
    s.publicIPURLs.push_back("https://" + *h + "/");
  s.ipwhoisBase = "https://" + endpoints::kIPWhois;
  s.ipapiBase = "https://" + endpoints::kIPApiCo;
  s.ipapiComBase = "http://" + endpoints::kIPApiCom;
  s.ipapiName = endpoints::kIPApiCo;
  s.ipapiComName = endpoints::kIPApiCom;
  return s;
}

std::string httpGet(const Context& ctx, const std::string& url, Duration limit, std::string* err,
                    const std::optional<std::string>& userAgent, int* status) {
  Duration d = ctx.limit(limit);
  if (ctx.stop.stop_requested() || d <= Duration::zero()) {
    *err = ctx.doneReason();
    return "";
  }
  http::Request req;
  req.url = url;
  // Rounded up to whole milliseconds: a request cut by a shared deadline
  // must not end before that deadline does, or the race below would take
  // its error for an answer that beat the clock.
  req.timeout = std::chrono::ceil<std::chrono::milliseconds>(d);
  req.stop = ctx.stop;
  req.userAgent = userAgent;
  req.maxBody = kSmallBodyCap;
  http::Response resp = http::perform(req);
  if (status) *status = resp.status;
  if (!resp.ok()) {
    *err = resp.error;
    return "";
  }
  if (resp.truncated) {
    *err = strf("response body exceeds %lld bytes", kSmallBodyCap);
    return "";
  }
  err->clear();
  return std::move(resp.body);
}

std::string fetchPublicIP(const Context& ctx, const std::string& url, Duration limit, std::string* err) {
  // The address services get the client's default User-Agent.
  int status = 0;
  std::string body = httpGet(ctx, url, limit, err, std::nullopt, &status);
  if (!err->empty()) return "";
  // An error page, a portal's login page or a proxy's notice is no address:
  // only a successful answer whose text is an IP address counts.
  if (status < 200 || status > 299) {
    *err = strf("HTTP %d", status);
    return "";
  }
  std::string ip = trimSpace(body);
  if (ip.empty()) {
    *err = "resposta vazia";
    return "";
  }
  if (!net::isIPLiteral(ip)) {
    *err = "resposta não é um endereço IP";
    return "";
  }
  err->clear();
  return ip;
}

std::string GetPublicIP(const Context& parent, const WANServices& s, std::string* err) {
  // Asked strictly one after another, a service that accepts and then says
  // nothing costs its whole limit before the next is asked. The next one is
  // asked as soon as the one before failed or has been quiet for
  // `publicIPStagger` (on a network the quick look found broken, all at
  // once); the first address given wins and the rest are abandoned. On a
  // healthy network the first service answers within the stagger and is
  // the only one asked.
  struct Answer {
    std::string ip, err;
  };
  struct Race {
    std::mutex m;
    std::condition_variable_any cv;
    std::deque<Answer> answers;
  };
  auto race = std::make_shared<Race>();
  Context ctx = parent;
  std::stop_source cancel;
  ctx.stop = cancel.get_token();
  std::optional<std::stop_callback<std::function<void()>>> link;
  if (parent.stop.stop_possible()) link.emplace(parent.stop, std::function<void()>([cancel]() mutable { cancel.request_stop(); }));
  std::vector<std::pair<std::jthread, std::shared_ptr<std::atomic<bool>>>> tasks;
  auto ask = [&](const std::string& url) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    tasks.emplace_back(std::jthread([race, ctx, url, limit = s.publicIPLimit, done] {
                         Answer a;
                         a.ip = fetchPublicIP(ctx, url, limit, &a.err);
                         {
                           std::lock_guard<std::mutex> lk(race->m);
                           race->answers.push_back(std::move(a));
                         }
                         race->cv.notify_all();
                         done->store(true);
                       }),
                       done);
  };
  const net::PathHints hints = net::pathHints();
  const bool allAtOnce = hints.directSilent || hints.dnsSilent || hints.webSilent;
  const auto& urls = s.publicIPURLs;
  size_t asked = 0, finished = 0;
  if (!urls.empty()) ask(urls[asked++]);
  while (allAtOnce && asked < urls.size()) ask(urls[asked++]);
  std::string ip;
  std::unique_lock<std::mutex> lk(race->m);
  while (finished < asked) {
    auto ready = [&] { return !race->answers.empty(); };
    if (asked < urls.size()) {
      const auto quietUntil = Context::Clock::now() + std::chrono::duration_cast<Context::Clock::duration>(s.publicIPStagger);
      if (!race->cv.wait_until(lk, parent.stop, quietUntil, ready)) {
        if (parent.stop.stop_requested()) break;
        ask(urls[asked++]);
        continue;
      }
    } else if (!race->cv.wait(lk, parent.stop, ready)) {
      break;
    }
    Answer a = std::move(race->answers.front());
    race->answers.pop_front();
    ++finished;
    if (a.err.empty() && !a.ip.empty()) {
      ip = std::move(a.ip);
      break;
    }
    if (asked < urls.size()) ask(urls[asked++]);
  }
  lk.unlock();
  cancel.request_stop();
  for (auto& [t, done] : tasks) adoptLingering(std::move(t), done);
  if (ip.empty()) {
    *err = "sem conexão com a internet";
    return "";
  }
  err->clear();
  return ip;
}

std::string parseIPWhois(std::string_view body, ExternalGeoResult& out) {
  nlohmann::json v;
  if (auto e = jsonread::decode(body, v); !e.empty()) return e;
  jsonread::Object o(v, "ipwhoisResponse");
  bool success = false;
  std::string isp, org;
  long long asn = 0;
  ExternalGeoResult r;
  o.boolean("success", success);
  o.str("country", r.Country);
  o.str("country_code", r.CountryCode);
  o.str("region", r.Region);
  o.str("city", r.City);
  if (const auto* c = o.object("connection")) {
    jsonread::Object conn(*c, "ipwhoisConnection");
    conn.str("isp", isp);
    conn.integer("asn", asn);
    conn.str("org", org);
    if (!conn.ok()) return conn.err();
  }
  if (!o.ok()) return o.err();
  if (!success) return "ipwhois: resposta negativa";
  r.ISP = isp.empty() ? org : isp;
  if (asn > 0) r.ASN = strf("AS%lld", asn);
  out = r;
  return "";
}

std::string parseIPApiCo(std::string_view body, const std::string& hostName, ExternalGeoResult& out) {
  nlohmann::json v;
  if (auto e = jsonread::decode(body, v); !e.empty()) return e;
  jsonread::Object o(v, "ipapiResponse");
  bool error = false;
  std::string asn, org;
  ExternalGeoResult r;
  o.boolean("error", error);
  o.str("country_name", r.Country);
  o.str("country_code", r.CountryCode);
  o.str("region", r.Region);
  o.str("city", r.City);
  o.str("asn", asn);
  o.str("org", org);
  if (!o.ok()) return o.err();
  if (error) return hostName + ": erro na resposta";
  r.ISP = org;
  r.ASN = asn;
  // Some answers carry the AS number only inside "org" ("AS28573 Claro S.A.").
  if (!org.empty() && asn.empty()) {
    auto sp = org.find(' ');
    if (sp != std::string::npos) {
      std::string first = org.substr(0, sp);
      // An AS number is "AS" and digits only: "ASCENTY Telecom" is a name.
      bool asNumber = first.size() > 2 && startsWith(first, "AS") &&
                      std::all_of(first.begin() + 2, first.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (asNumber) {
        r.ASN = first;
        r.ISP = org.substr(sp + 1);
      }
    }
  }
  out = r;
  return "";
}

std::string parseIPApiCom(std::string_view body, const std::string& hostName, ExternalGeoResult& out) {
  nlohmann::json v;
  if (auto e = jsonread::decode(body, v); !e.empty()) return e;
  jsonread::Object o(v, "ipApiComResponse");
  std::string status, isp, org, as;
  ExternalGeoResult r;
  o.str("status", status);
  o.str("country", r.Country);
  o.str("countryCode", r.CountryCode);
  o.str("regionName", r.Region);
  o.str("city", r.City);
  o.str("isp", isp);
  o.str("org", org);
  o.str("as", as);
  if (!o.ok()) return o.err();
  if (status != "success") return hostName + ": status=" + status;
  r.ISP = isp.empty() ? org : isp;
  auto sp = as.find(' ');
  r.ASN = sp == std::string::npos ? as : as.substr(0, sp);
  out = r;
  return "";
}

ExternalGeoResult fetchIPWhois(const Context& ctx, const std::string& ip, const WANServices& s, std::string* err) {
  ExternalGeoResult r;
  std::string body = httpGet(ctx, s.ipwhoisBase + "/json/" + pathSegment(ip), s.geoEach, err);
  if (err->empty()) *err = parseIPWhois(body, r);
  return r;
}

ExternalGeoResult fetchIPApiCo(const Context& ctx, const std::string& ip, const WANServices& s, std::string* err) {
  ExternalGeoResult r;
  std::string body = httpGet(ctx, s.ipapiBase + "/" + pathSegment(ip) + "/json/", s.geoEach, err);
  if (err->empty()) *err = parseIPApiCo(body, s.ipapiName, r);
  return r;
}

ExternalGeoResult fetchIPApiCom(const Context& ctx, const std::string& ip, const WANServices& s, std::string* err) {
  ExternalGeoResult r;
  std::string body = httpGet(ctx,
                             s.ipapiComBase + "/json/" + pathSegment(ip) +
                                 "?fields=status,country,countryCode,regionName,city,isp,org,as,query",
                             s.geoEach, err);
  if (err->empty()) *err = parseIPApiCom(body, s.ipapiComName, r);
  return r;
}

ExternalGeoResult LookupIPExternal(const Context& parent, const std::string& ip, const WANServices& s,
                                   std::string* err) {
  struct Answer {
    ExternalGeoResult r;
    std::string err;
    Context::Clock::time_point at;  // when it was queued
  };
  // Everything the tasks touch is theirs or shared through this block, so a
  // task that finishes after we returned still writes to live memory. The
  // queue is unbounded (three answers at most): no task ever waits on it.
  struct Race {
    std::mutex m;
    std::condition_variable_any cv;
    std::deque<Answer> answers;
  };
  auto race = std::make_shared<Race>();
  Context ctx = parent.withLimit(s.geoOverall);
  std::stop_source cancel;
  ctx.stop = cancel.get_token();
  // A caller's cancellation cancels the race too.
  std::optional<std::stop_callback<std::function<void()>>> link;
  if (parent.stop.stop_possible()) link.emplace(parent.stop, std::function<void()>([cancel]() mutable { cancel.request_stop(); }));

  using Fetch = ExternalGeoResult (*)(const Context&, const std::string&, const WANServices&, std::string*);
  const Fetch fetches[3] = {fetchIPWhois, fetchIPApiCo, fetchIPApiCom};
  std::vector<std::pair<std::jthread, std::shared_ptr<std::atomic<bool>>>> tasks;
  for (Fetch f : fetches) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    tasks.emplace_back(std::jthread([race, ctx, ip, s, f, done] {
                         Answer a;
                         a.r = f(ctx, ip, s, &a.err);
                         {
                           std::lock_guard<std::mutex> lk(race->m);
                           a.at = Context::Clock::now();
                           race->answers.push_back(std::move(a));
                         }
                         race->cv.notify_all();
                         done->store(true);
                       }),
                       done);
  }
  auto finish = [&] {
    // Abort the requests still running and let them end on their own.
    cancel.request_stop();
    for (auto& [t, done] : tasks) adoptLingering(std::move(t), done);
  };

  std::string lastErr = "<nil>";
  std::unique_lock<std::mutex> lk(race->m);
  for (int received = 0; received < 3; ++received) {
    bool got = race->cv.wait_until(lk, parent.stop, ctx.deadline, [&] { return !race->answers.empty(); });
    // An answer queued after the deadline lost the race to it, even when
    // this wait only noticed the two together.
    if (got && race->answers.front().at >= ctx.deadline) got = false;
    if (!got) {
      lk.unlock();
      finish();
      *err = "timeout nas APIs de geolocalização";
      return {};
    }
    Answer a = std::move(race->answers.front());
    race->answers.pop_front();
    if (a.err.empty() && !a.r.ISP.empty()) {
      lk.unlock();
      finish();
      err->clear();
      return a.r;
    }
    if (!a.err.empty()) lastErr = a.err;
  }
  lk.unlock();
  finish();
  *err = "APIs de geolocalização indisponíveis: " + lastErr;
  return {};
}

WANInfo getWANInfo(const std::string& dbPath, const WANServices& s) {
  WANInfo w;
  Context background;
  std::string err;
  std::string ip = GetPublicIP(background, s, &err);
  if (!err.empty()) {
    w.Error = "sem conexão com a internet";
    return w;
  }
  w.PublicIP = ip;
  ExternalGeoResult g = LookupIPExternal(background, ip, s, &err);
  if (err.empty()) {
    w.CountryCode = g.CountryCode;
    w.Country = g.Country;
    w.Region = g.Region;
    w.City = g.City;
    w.ISP = g.ISP;
    w.ASN = g.ASN;
    w.GeoAvail = true;
    return w;
  }
  struct stat st {};
  if (!dbPath.empty() && ::stat(dbPath.c_str(), &st) == 0) {
    std::string lerr;
    GeoResult local = LookupIP(dbPath, ip, &lerr);
    if (lerr.empty()) {
      // The local edition has no provider data: ISP and ASN stay empty.
      w.CountryCode = local.CountryCode;
      w.Country = local.Country;
      w.Region = local.Region;
      w.City = local.City;
      w.GeoAvail = true;
      return w;
    }
  }
  w.Error = "geolocalização indisponível";
  return w;
}

}  // namespace geoip

WANInfo GetWANInfo(const std::string& dbPath) {
  try {
    return geoip::getWANInfo(dbPath, geoip::defaultWANServices());
  } catch (const std::exception&) {
    WANInfo w;
    w.Error = "sem conexão com a internet";
    return w;
  }
}

}  // namespace corvane
