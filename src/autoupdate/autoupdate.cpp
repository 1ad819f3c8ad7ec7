#include "autoupdate/autoupdate.h"

#include <chrono>
#include <exception>

#include "net/http.h"
#include "base/json_read.h"
#include "base/text.h"
#include "build_config.h"

namespace corvane {

namespace {
constexpr auto kCheckLimit = std::chrono::seconds(5);
// The manifest is a few hundred bytes; a larger answer is not one.
constexpr long long kManifestCap = 1 << 20;
const std::string kRule(60, '=');
}  // namespace

std::array<long long, 3> splitVersion(std::string_view v) {
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  std::array<long long, 3> out{0, 0, 0};
  auto pieces = split(v, ".");
  for (size_t i = 0; i < pieces.size() && i < 3; ++i) {
    // A piece counts by its leading digits: "1-hotfix1" is 1 and "0-beta"
    // is 0; a piece that does not begin with a digit is 0.
    std::string_view p = pieces[i];
    size_t digits = 0;
    while (digits < p.size() && p[digits] >= '0' && p[digits] <= '9') ++digits;
    // Longer than 18 digits would overflow; such a piece is no version number.
    if (digits == 0 || digits > 18) continue;
    long long n = 0;
    for (size_t k = 0; k < digits; ++k) n = n * 10 + (p[k] - '0');
    out[i] = n;
  }
  return out;
}

namespace {
// "4.1.0-beta": a suffix after a hyphen marks a pre-release of 4.1.0.
bool isPreRelease(std::string_view v) { return v.find('-') != std::string_view::npos; }
}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  auto x = splitVersion(a), y = splitVersion(b);
  for (size_t i = 0; i < 3; ++i) {
    if (x[i] < y[i]) return -1;
    if (x[i] > y[i]) return 1;
  }
  // Same numbers: a pre-release comes before its release.
  bool pa = isPreRelease(a), pb = isPreRelease(b);
  if (pa != pb) return pa ? -1 : 1;
  return 0;
}

std::string FormatNotice(const std::optional<CheckResult>& r) {
  if (!r || !r->UpdateAvailable) return "";
  std::string s = "\n" + kRule + "\n";
  s += "  Corvane — Nova versão disponível\n";
  s += kRule + "\n";
  s += "  Versão instalada: " + r->CurrentVersion + "\n";
  s += "  Versão mais recente: " + r->LatestVersion + "\n";
  if (!r->Notes.empty()) s += "  Notas: " + r->Notes + "\n";
  if (!r->DownloadURL.empty()) s += "  Download: " + r->DownloadURL + "\n";
  s += std::string("  Site: ") + build::kWebsite + "\n";
  s += kRule + "\n";
  return s;
}

namespace autoupdate {

std::string manifestURL() { return std::string("https://") + build::kReleaseHost + "/tools/corvane/version.json"; }

std::string parseManifest(std::string_view body, Manifest& out) {
  nlohmann::json v;
  if (auto err = jsonread::decode(body, v); !err.empty()) return err;
  jsonread::Object o(v, "Manifest");
  o.str("latest", out.Latest);
  o.str("build_id", out.BuildID);
  o.str("released", out.Released);
  o.str("notes", out.Notes);
  if (const auto* plats = o.object("platforms")) {
    for (const auto& [key, entry] : plats->items()) {
      ManifestPlatform p;
      jsonread::Object e(entry, "ManifestPlatform");
      e.str("url", p.URL);
      e.str("sha256", p.SHA256);
      e.integer("size", p.Size);
      if (!e.ok()) return e.err();
      out.Platforms[key] = p;
    }
  }
  return o.err();
}

CheckResult checkAt(const std::string& url, const std::string& currentVersion, const std::string& platform,
                    Duration limit) {
  CheckResult r;
  r.CurrentVersion = currentVersion;
  try {
    http::Request req;
    req.url = url;
    req.timeout = limit;
    req.maxBody = kManifestCap;
    http::Response resp = http::perform(req);
    if (!resp.ok()) {
      r.Error = resp.error;
      return r;
    }
    if (resp.status != 200) {
      r.Error = strf("HTTP %d", resp.status);
      return r;
    }
    if (resp.truncated) {
      r.Error = strf("manifest larger than %lld bytes", kManifestCap);
      return r;
    }
    Manifest m;
    if (auto err = parseManifest(resp.body, m); !err.empty()) {
      r.Error = err;
      return r;
    }
    r.LatestVersion = m.Latest;
    r.BuildID = m.BuildID;
    r.Notes = m.Notes;
    if (auto it = m.Platforms.find(platform); it != m.Platforms.end()) r.DownloadURL = it->second.URL;
    r.UpdateAvailable = compareVersions(currentVersion, r.LatestVersion) == -1;
  } catch (const std::exception& e) {
    // Start-up must never stop on the check: whatever goes wrong is recorded.
    r = CheckResult{};
    r.CurrentVersion = currentVersion;
    r.Error = e.what();
  }
  return r;
}

}  // namespace autoupdate

CheckResult Check(const std::string& currentVersion, const std::string& platform) {
  return autoupdate::checkAt(autoupdate::manifestURL(), currentVersion, platform, kCheckLimit);
}

}  // namespace corvane
