// Start-up version check against the maker's release server. It only
// informs: nothing is downloaded, and every failure is silent (kept in
// CheckResult::Error, which then says no update is available).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_writer.h"  // Duration
#include "model/update.h"

namespace corvane {

// The manifest's platform key of this build (Linux on amd64).
inline constexpr const char* kPlatformKey = "linux-amd64-cli";

CheckResult Check(const std::string& currentVersion, const std::string& platform);
std::string FormatNotice(const std::optional<CheckResult>& r);

// -1, 0 or 1 comparing major, minor and patch numerically; with the same
// numbers a pre-release ("4.1.0-beta") comes before its release.
int compareVersions(std::string_view a, std::string_view b);
// "v4.1.0-beta" -> {4, 1, 0}; each piece by its leading digits (none: 0).
std::array<long long, 3> splitVersion(std::string_view v);

namespace autoupdate {

// The manifest's address on the release server.
std::string manifestURL();
// Decodes one manifest; returns "" or the decoder's error text.
std::string parseManifest(std::string_view body, Manifest& out);
// Check() with the manifest address and time limit given (tests point it at
// a loopback server).
CheckResult checkAt(const std::string& url, const std::string& currentVersion, const std::string& platform,
                    Duration limit);

}  // namespace autoupdate
}  // namespace corvane
