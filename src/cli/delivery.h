// Delivery of a finished run: schedule mode, support webhook, share link.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_table.h"
#include "model/delivery.h"
#include "model/diagdata.h"
#include "report/build.h"

namespace corvane {

// `metricsFile` (-metrics): rewritten after every sample; empty for none.
// `pushGateway` (-push-gateway): each sample's metrics pushed; empty for none.
void runScheduleMode(int hours, const std::string& outDir, const std::string& urlFlag, bool includePageSpeed,
                     const std::string& metricsFile = "", const std::string& pushGateway = "");
void sendToZuq(const std::string& nome, const std::string& email, const std::string& phone,
               const std::string& reportText, const std::string& targetURL, const std::string& analystEmail,
               const std::optional<SeverityScore>& severity, const std::optional<SysInfo>& sysInfo,
               const std::optional<SecurityInfo>& secInfo, const std::optional<WANInfo>& wanInfo);
ShareLinkResult PrepareShareLink(const DiagData& data, bool anonymize);
// Returns the link; on failure "" and *err set.
std::string uploadShareToR2(const std::string& hash, const std::string& payload, std::string* err);

// ---- Share payload pieces, exposed for tests.

// Anonymises the record in place; callers pass their own copy.
void applyAnonymization(DiagData& d);
std::string redactEmail(std::string_view text);
std::string redactDomain(std::string_view text);
std::string redactIPv4(std::string_view text);
std::string redactMAC(std::string_view text);
// Free text (the problem description) with every e-mail, IPv4, IPv6 and
// hardware address in it masked as the fields of the same kind are.
std::string maskFreeText(const std::string& text);
// "sha256=" + lower-case hex HMAC-SHA256 of payload keyed with secret.
std::string shareSignature(std::string_view payload, std::string_view secret);
// The link the share server answered with, or the one derived from hash.
std::string shareLinkFromReply(const std::string& body, const std::string& hash);

// ---- Support webhook pieces, exposed for tests.

ZuqPayload buildZuqPayload(const std::string& nome, const std::string& email, const std::string& phone,
                           const std::string& reportText, const std::string& targetURL,
                           const std::string& analystEmail, const std::optional<SeverityScore>& severity,
                           const std::optional<SysInfo>& sysInfo, const std::optional<SecurityInfo>& secInfo,
                           const std::optional<WANInfo>& wanInfo);

// ---- Where the maker's servers are reached. The defaults come from the
// build settings ("https://" + host) and the fixed limits; tests point the
// bases at loopback servers and shorten the limits. Not thread-safe: set it
// before any delivery starts.
struct MakerServers {
  std::string shareBase;    // scheme and authority, no trailing slash
  std::string webhookBase;
  Duration shareTimeout;
  Duration webhookTimeout;
};
MakerServers& makerServers();
MakerServers defaultMakerServers();

// ---- Schedule mode with its clock, sleep and collectors injectable, so a
// multi-hour schedule can be exercised in moments. Output goes to stdout
// and stderr like the rest of the front end. A sample walks the run table's
// sample rows (kScheduleSampleSteps) with these collectors.
struct ScheduleEnv {
  std::function<Time()> now;
  std::function<void(Duration)> sleep;
  Collectors collect;
  // The gateway/proxy checks each sample's report runs (FinishRecord).
  MSPHealthCollector mspHealth;
  Duration guard = std::chrono::seconds(15);
  // -metrics: the file rewritten after every sample; empty for none.
  std::string metricsFile;
  // -push-gateway: each sample's metrics pushed there; empty for none.
  std::string pushGateway;
};
ScheduleEnv defaultScheduleEnv();
// Returns the exit status the program must end with: 1 when the output
// directory cannot be created, 0 otherwise.
int runSchedule(int hours, const std::string& outDir, const std::string& urlFlag, bool includePageSpeed,
                const ScheduleEnv& env);
// Creates dir and its missing parents (0755); "" or "mkdir <path>: <reason>".
std::string mkdirAll(const std::string& dir);

}  // namespace corvane
