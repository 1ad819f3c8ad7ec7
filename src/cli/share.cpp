// Share link: an (by default anonymised) copy of the run's record is put on
// the maker's share server under a short content hash, so analysts can pass
// a link around instead of a file.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <re2/re2.h>

#include <cstdlib>
#include <ctime>

#include "base/http.h"
#include "base/text.h"
#include "base/utf8.h"
#include "build_config.h"
#include "cli/delivery.h"

namespace corvane {

namespace {

// The patterns are pure ASCII, so matching byte by byte gives the same
// result as matching characters, and a stray invalid byte still counts as
// one character ("[^@]" takes it) instead of failing the whole match.
RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

// Compiled once; RE2 objects are thread-safe for matching.
const RE2& emailRegex() {
  static const RE2 re("^([^@]+)@(.+)$", byteOptions());
  return re;
}
const RE2& ipv4Regex() {
  static const RE2 re(R"(^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$)", byteOptions());
  return re;
}
const RE2& macRegex() {
  static const RE2 re("^[0-9a-fA-F]{2}([:-][0-9a-fA-F]{2}){5}$", byteOptions());
  return re;
}

std::string hexLower(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

std::string sha256Hex(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  return hexLower(md, sizeof md);
}

// UTC, whole seconds, "Z" suffix.
std::string rfc3339UTCSeconds(Time t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// First n code points of s followed by "…" when s has more than limit code
// points; invalid bytes count as one character each and come out as U+FFFD.
std::string cutCodePoints(const std::string& s, size_t limit, size_t keep) {
  if (utf8::length(s) <= limit) return s;
  std::string out;
  std::string_view rest = s;
  for (size_t i = 0; i < keep && !rest.empty(); ++i) {
    auto [cp, len] = utf8::decode(rest);
    utf8::append(out, cp == utf8::kInvalid ? char32_t{0xFFFD} : cp);
    rest.remove_prefix(len);
  }
  return out + "\u2026";
}

}  // namespace

std::string redactDomain(std::string_view text) {
  std::string t = trimSpace(text);
  if (t.empty()) return "";
  std::vector<std::string> parts = split(t, ".");
  if (parts.size() > 2) return "***." + parts[parts.size() - 2] + "." + parts.back();
  return "***." + parts.back();
}

std::string redactEmail(std::string_view text) {
  std::string t = trimSpace(text);
  if (t.empty()) return "";
  std::string local, domain;
  if (!RE2::PartialMatch(t, emailRegex(), &local, &domain)) return "***";
  std::string user = local.size() == 1 ? "***" : local.substr(0, 1) + "***";
  return user + "@" + redactDomain(domain);
}

std::string redactIPv4(std::string_view text) {
  std::string t = trimSpace(text);
  if (!RE2::PartialMatch(t, ipv4Regex())) return t;
  std::vector<std::string> parts = split(t, ".");
  return parts[0] + "." + parts[1] + ".X.X";
}

std::string redactMAC(std::string_view text) {
  std::string t = trimSpace(text);
  if (!RE2::PartialMatch(t, macRegex())) return t;
  // Six two-digit groups at fixed offsets, whatever the separators were.
  return t.substr(0, 2) + ":" + t.substr(3, 2) + ":XX:XX:XX:XX";
}

void applyAnonymization(DiagData& d) {
  d.Nome = "Cliente";
  d.Email = redactEmail(d.Email);
  std::string desc = trimSpace(d.Descricao);
  if (desc.size() > 100) desc = desc.substr(0, 97) + "...";
  d.Descricao = desc;
  if (d.Sys) {
    d.Sys->Hostname = "hostname";
    d.Sys->Username = "usuario";
    d.Sys->Domain = redactDomain(d.Sys->Domain);
  }
  if (d.WAN) {
    d.WAN->PublicIP = redactIPv4(d.WAN->PublicIP);
    d.WAN->City = "<cidade>";
  }
  if (d.WiFiScan) {
    d.WiFiScan->CurrentBSSID = redactMAC(d.WiFiScan->CurrentBSSID);
    d.WiFiScan->CurrentSSID = "<rede-atual>";
    for (WiFiAP& ap : d.WiFiScan->APs) {
      ap.BSSID = redactMAC(ap.BSSID);
      ap.SSID = cutCodePoints(ap.SSID, 12, 11);
    }
  }
  if (d.Net) {
    d.Net->PrimaryAdapter = "<adaptador>";
    d.Net->DefaultGateway = redactIPv4(d.Net->DefaultGateway);
  }
}

ShareLinkResult PrepareShareLink(const DiagData& data, bool anonymize) {
  ShareLinkResult r;
  r.Anonymized = anonymize;
  // The record is copied whole (nested records included), so anonymising
  // the copy can never reach the run's own record, report, JSON or webhook.
  DiagData copy = data;
  if (anonymize) applyAnonymization(copy);
  r.JSON = toJSON(copy, 2);
  r.Hash = sha256Hex(r.JSON).substr(0, 12);
  r.URL = makerServers().shareBase + "/r/" + r.Hash;
  r.ExpiresAt = rfc3339UTCSeconds(now() + std::chrono::seconds(604800));
  return r;
}

std::string shareSignature(std::string_view payload, std::string_view secret) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A zero-length key is passed as a valid pointer: HMAC() treats a null key
  // as "reuse the previous one".
  static const unsigned char kEmpty = 0;
  const void* key = secret.empty() ? static_cast<const void*>(&kEmpty) : secret.data();
  HMAC(EVP_sha256(), key, static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), md, &len);
  return "sha256=" + hexLower(md, len);
}

std::string shareLinkFromReply(const std::string& body, const std::string& hash) {
  const std::string prefix = makerServers().shareBase + "/r/";
  size_t at = body.find(prefix);
  if (body.find("\"url\"") != std::string::npos && at != std::string::npos) {
    size_t end = body.find_first_of("\",}\n ", at + prefix.size());
    return end == std::string::npos ? body.substr(at) : body.substr(at, end - at);
  }
  return prefix + hash;
}

std::string uploadShareToR2(const std::string& hash, const std::string& payload, std::string* err) {
  err->clear();
  const MakerServers& srv = makerServers();
  http::Request req;
  req.method = "PUT";
  req.url = srv.shareBase + "/r/" + hash;
  req.body = payload;
  req.timeout = srv.shareTimeout;
  // The signed payload goes to the share server only, never on to wherever
  // a redirect points.
  req.followRedirects = false;
  req.headers.push_back({"Content-Type", "application/json"});
  // The secret comes only from the environment; it is used for the MAC and
  // never printed, logged or kept beyond this call.
  if (const char* secret = std::getenv("CORVANE_SHARE_SECRET"); secret && *secret)
    req.headers.push_back({"X-Corvane-Signature", shareSignature(payload, secret)});
  http::Response resp = http::perform(req);
  // Once the whole response head has arrived, the exchange counts as
  // answered: a body cut short (reset, time limit) leaves what was read.
  if (resp.status == 0) {
    *err = resp.error.empty() ? "no response" : resp.error;
    return "";
  }
  if (resp.status >= 400) {
    std::string body = resp.body;
    if (body.size() > 100) body = body.substr(0, 97) + "...";
    // Built by concatenation: the body may hold NUL bytes.
    *err = "webhook " + std::to_string(resp.status) + ": " + body;
    return "";
  }
  return shareLinkFromReply(resp.body, hash);
}

MakerServers defaultMakerServers() {
  return MakerServers{std::string("https://") + build::kShareHost, std::string("https://") + build::kWebhookHost,
                      std::chrono::seconds(15), std::chrono::seconds(180)};
}

MakerServers& makerServers() {
  static MakerServers s = defaultMakerServers();
  return s;
}

}  // namespace corvane
