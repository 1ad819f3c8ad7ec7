// Share link: an (by default anonymised) copy of the run's record is put on
// the maker's share server under a short content hash, so analysts can pass
// a link around instead of a file.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <re2/re2.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <type_traits>

#include "net/http.h"
#include "net/ip.h"
#include "base/text.h"
#include "base/url.h"
#include "base/utf8.h"
#include "build_config.h"
#include "cli/delivery.h"
#include "model/endpoints.h"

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

namespace {

// ---- Anonymisation by value: the identifying values of the machine, its
// network and its user are collected from the record, and every occurrence
// of each, in any text of the payload, gets the mask the share format uses
// for its kind. A field list would always miss the next record that
// repeats an address (the STUN mapping, the exposure lookup, the
// MSP-health checks, error texts...).

enum class ValueKind { IPv4, IPv6, MAC, Name };

struct Secret {
  std::string value;  // lower case
  std::string mask;
  ValueKind kind;
};

bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_'; }
bool isHex(unsigned char c) { return std::isxdigit(c) != 0; }

bool isIPv6(const std::string& s) { return s.find(':') != std::string::npos && net::isIPLiteral(s); }

std::string redactIPv6(const std::string& s) {
  // The first two groups (the provider's block) survive, as with IPv4.
  std::vector<std::string> groups = split(s, ":");
  std::vector<std::string> kept;
  for (const auto& g : groups)
    if (!g.empty() && kept.size() < 2) kept.push_back(g);
  return join(kept, ":") + ":X:X:X:X:X:X";
}

// Whether the match of `sec` at [at, at+len) in s stands on its own: the
// same text inside a longer address or word is another value.
bool standsAlone(const std::string& s, size_t at, size_t len, const Secret& sec) {
  unsigned char before = at > 0 ? static_cast<unsigned char>(s[at - 1]) : 0;
  unsigned char after = at + len < s.size() ? static_cast<unsigned char>(s[at + len]) : 0;
  unsigned char after2 = at + len + 1 < s.size() ? static_cast<unsigned char>(s[at + len + 1]) : 0;
  switch (sec.kind) {
    case ValueKind::IPv4:
      if (before && (std::isalnum(before) || before == '.')) return false;
      if (after && std::isalnum(after)) return false;
      return !(after == '.' && std::isdigit(after2));
    case ValueKind::IPv6:
      if (before && (isHex(before) || before == ':')) return false;
      return !(after && (isHex(after) || (after == ':' && (isHex(after2) || after2 == ':'))));
    case ValueKind::MAC:
      if (before && (isHex(before) || before == ':' || before == '-')) return false;
      return !(after && (isHex(after) || ((after == ':' || after == '-') && isHex(after2))));
    case ValueKind::Name: {
      const std::string& v = sec.value;
      if (isWordChar(static_cast<unsigned char>(v.front())) && before && isWordChar(before)) return false;
      return !(isWordChar(static_cast<unsigned char>(v.back())) && after && isWordChar(after));
    }
  }
  return true;
}

void maskSecrets(std::string& s, const std::vector<Secret>& secrets) {
  if (s.empty()) return;
  for (const Secret& sec : secrets) {
    std::string lower = toLower(s);
    size_t at = 0;
    std::string out;
    size_t copied = 0;
    while ((at = lower.find(sec.value, at)) != std::string::npos) {
      if (!standsAlone(s, at, sec.value.size(), sec)) {
        at += 1;
        continue;
      }
      out.append(s, copied, at - copied);
      out += sec.mask;
      at += sec.value.size();
      copied = at;
    }
    if (copied == 0) continue;
    out.append(s, copied, std::string::npos);
    s = std::move(out);
  }
}

// host of "host:port", "[v6]:port", "v6" or "host".
std::string addressHost(std::string_view a) {
  std::string t = trimSpace(a);
  if (!t.empty() && t.front() == '[') {
    size_t close = t.find(']');
    return close == std::string::npos ? t.substr(1) : t.substr(1, close - 1);
  }
  if (std::count(t.begin(), t.end(), ':') == 1) return t.substr(0, t.find(':'));
  if (size_t slash = t.find('/'); slash != std::string::npos) t = t.substr(0, slash);  // prefix length
  if (size_t pct = t.find('%'); pct != std::string::npos) t = t.substr(0, pct);      // zone
  return t;
}

class SecretSet {
 public:
  // An address of the machine, its network or its public side.
  void address(std::string_view text) {
    std::string h = addressHost(text);
    if (h.empty() || h == endpoints::kGoogleDNS || h == endpoints::kCloudflareDNS) return;
    // Loopback and unspecified addresses tell nothing about anybody.
    if (startsWith(h, "127.") || h == "0.0.0.0" || h == "::1" || h == "::") return;
    if (RE2::FullMatch(h, ipv4Regex())) add(h, redactIPv4(h), ValueKind::IPv4);
    else if (isIPv6(h)) add(h, redactIPv6(h), ValueKind::IPv6);
    else name(h, "<host>");
  }
  void mac(std::string_view text) {
    std::string m = trimSpace(text);
    if (RE2::FullMatch(m, macRegex())) add(m, redactMAC(m), ValueKind::MAC);
  }
  // A name: host, user, network, serial... Very short ones would match
  // ordinary words and are left alone.
  void name(std::string_view text, const std::string& mask) {
    std::string n = trimSpace(text);
    if (n.size() < 3 || n == "N/A" || n == "desconhecido") return;
    add(n, mask, ValueKind::Name);
  }
  std::vector<Secret> sorted() {
    // Longest first: an FQDN is masked whole before its first label is.
    std::stable_sort(list_.begin(), list_.end(),
                     [](const Secret& a, const Secret& b) { return a.value.size() > b.value.size(); });
    return list_;
  }

 private:
  void add(const std::string& v, const std::string& mask, ValueKind k) {
    std::string lower = toLower(v);
    if (lower == toLower(mask)) return;
    for (const auto& s : list_)
      if (s.value == lower) return;
    list_.push_back({lower, mask, k});
  }
  std::vector<Secret> list_;
};

std::vector<Secret> collectSecrets(const DiagData& d) {
  SecretSet set;
  if (d.WAN) {
    set.address(d.WAN->PublicIP);
    set.name(d.WAN->City, "<cidade>");
  }
  if (d.TeamsVoIP) set.address(d.TeamsVoIP->PublicIP);
  if (d.NATSTUN) {
    set.address(d.NATSTUN->MappedAddress);
    set.address(d.NATSTUN->LocalAddress);
  }
  if (d.WANExposure) set.address(d.WANExposure->IP);
  // A proxy's host is the customer's network ("proxy.corp.example:3128").
  auto proxyHost = [&](const std::string& proxy) {
    ParsedURL u;
    if (!proxy.empty() && parseURL(proxy, u).empty()) set.address(u.hostname());
  };
  if (d.MSPHealth) proxyHost(d.MSPHealth->ProxyServer);
  if (d.Net) {
    proxyHost(d.Net->ProxyServer);
    set.address(d.Net->DefaultGateway);
    for (const auto& s : d.Net->DNSServers) set.address(s);
    for (const auto& a : d.Net->Adapters) {
      for (const auto& ip : a.IPAddresses) set.address(ip);
      for (const auto& s : a.DNSServers) set.address(s);
      set.address(a.Gateway);
      set.mac(a.MACAddress);
      if (a.WiFi) {
        set.mac(a.WiFi->BSSID);
        set.name(a.WiFi->SSID, "<rede-atual>");
      }
    }
    for (const auto& v : d.Net->VPNs) {
      set.address(v.AssignedIP);
      set.address(v.Gateway);
      for (const auto& s : v.DNS) set.address(s);
    }
  }
  if (d.WiFiScan) {
    set.mac(d.WiFiScan->CurrentBSSID);
    set.name(d.WiFiScan->CurrentSSID, "<rede-atual>");
  }
  if (d.HostReach) {
    set.address(d.HostReach->Host);
    set.address(d.HostReach->ResolvedIP);
    set.address(d.HostReach->Target);
  }
  if (d.Sys) {
    set.name(d.Sys->Hostname, "hostname");
    set.name(d.Sys->Username, "usuario");
    set.name(d.Sys->Domain, redactDomain(d.Sys->Domain));
  }
  if (d.Sec) set.name(d.Sec->SerialNumber, "***");
  set.name(d.Email, redactEmail(d.Email));
  set.name(d.Nome, "Cliente");
  return set.sorted();
}

const RE2& freeEmailRegex() {
  static const RE2 re(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)", byteOptions());
  return re;
}
const RE2& freeIPv4Regex() {
  static const RE2 re(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})", byteOptions());
  return re;
}
const RE2& freeMACRegex() {
  static const RE2 re("[0-9a-fA-F]{2}([:-][0-9a-fA-F]{2}){5}", byteOptions());
  return re;
}
const RE2& freeIPv6Regex() {
  static const RE2 re("[0-9a-fA-F]{0,4}(:[0-9a-fA-F]{0,4}){2,7}", byteOptions());
  return re;
}

// Replaces every match of re in s by mask(match), left to right.
template <class Mask>
std::string replaceMatches(const std::string& s, const RE2& re, Mask mask) {
  std::string out;
  re2::StringPiece in(s), m;
  size_t pos = 0;
  while (pos <= s.size() && re.Match(in, pos, s.size(), RE2::UNANCHORED, &m, 1)) {
    size_t at = static_cast<size_t>(m.data() - s.data());
    if (m.empty()) {
      if (at >= s.size()) break;
      out.append(s, pos, at + 1 - pos);
      pos = at + 1;
      continue;
    }
    out.append(s, pos, at - pos);
    out += mask(std::string(m));
    pos = at + m.size();
  }
  if (pos < s.size()) out.append(s, pos, std::string::npos);
  return out;
}

}  // namespace

std::string maskFreeText(const std::string& text) {
  std::string s = replaceMatches(text, freeEmailRegex(), [](const std::string& m) { return redactEmail(m); });
  s = replaceMatches(s, freeMACRegex(), [](const std::string& m) { return redactMAC(m); });
  s = replaceMatches(s, freeIPv4Regex(), [](const std::string& m) { return redactIPv4(m); });
  s = replaceMatches(s, freeIPv6Regex(), [](const std::string& m) { return isIPv6(m) ? redactIPv6(m) : m; });
  return s;
}

void applyAnonymization(DiagData& d) {
  // By value first, over every text of the copy; the per-field masks below
  // then give the fields the share format names their fixed texts.
  const std::vector<Secret> secrets = collectSecrets(d);
  d.Descricao = maskFreeText(d.Descricao);
  forEachString(d, [&](std::string& s) { maskSecrets(s, secrets); });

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
  // A finding's texts quote what was measured: names and addresses beyond
  // the secrets above (a server's, a hop's) are masked as free text.
  if (d.Findings) {
    for (Finding& f : *d.Findings) {
      forEachFindingField(f, [](const char*, auto& member, const char*, FieldPrivacy privacy) {
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, std::string>) {
          if (privacy == FieldPrivacy::FreeText) member = maskFreeText(member);
        }
      });
    }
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
  // Only a success status means the payload was stored: a redirect (we do
  // not follow it, the signed payload stays with the share server) or any
  // other answer is a failure, told with its status like an error status.
  if (resp.status < 200 || resp.status > 299) {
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
