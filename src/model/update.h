// Records of the start-up version check.
#pragma once

#include <map>
#include <string>

namespace corvane {

// One platform's download entry of the release manifest.
struct ManifestPlatform {
  std::string URL;
  std::string SHA256;  // read, not used
  long long Size = 0;  // bytes; read, not used (0 when the key is missing)
};

// The release manifest published by the release server.
struct Manifest {
  std::string Latest;    // e.g. "4.1.0", optionally with a leading "v"
  std::string BuildID;
  std::string Released;  // read, not used
  std::string Notes;
  std::map<std::string, ManifestPlatform> Platforms;  // platform key -> entry
};

// Outcome of the version check. A failed check says "no update" and keeps
// its reason in Error; it is only ever printed as a notice, never as JSON.
struct CheckResult {
  bool UpdateAvailable = false;
  std::string CurrentVersion;
  std::string LatestVersion;
  std::string BuildID;
  std::string DownloadURL;  // empty when the manifest lacks our platform key
  std::string Notes;
  std::string Error;        // why the check failed; empty on success
};

}  // namespace corvane
