// Command-line options: single or double dash, "=value" or the next
// argument, booleans without a value. Options end at the first non-option
// or after "--"; the program takes no operands, so anything left there is
// an error.
#pragma once

#include <string>
#include <vector>

namespace corvane {

struct Options {
  std::string Nome;
  std::string Email;
  std::string Phone;
  std::string Analyst;
  std::string Desc;
  std::string Out;
  bool SendZuq = false;
  bool JSON = false;
  bool Stdout = false;
  std::string URL;
  std::string Host;
  bool NoPageSpeed = false;
  int Replay = 0;
  int ReplayInterval = 30;
  int ScheduleHours = 0;
  std::string ScheduleOut;
  bool NoAutoUpdate = false;
  bool Share = false;
  bool NoAnonymize = false;
  // Options of our own follow the documented set, in usage order.
  bool Version = false;
  // Outputs beside the report (after the options above in the usage).
  std::string HTML;
  std::string Metrics;
  std::string TLS;  // quick mode: audit only this HOST[:PORT]
  bool ExitCode = false;  // the exit status tells the verdict (cli/exit_status.h)
  bool Quiet = false;     // no progress lines; notices on standard error
  std::string Skip;       // -skip as typed: run steps, comma-separated
  std::vector<std::string> SkipSteps;  // the same, checked and split by parseOptions
  int SpeedMaxMB = 0;       // -speed-max-mb; 0: not given (the default cap)
  std::string PushGateway;  // -push-gateway: a Pushgateway's base URL
  bool JSONSchema = false;  // print the JSON documents' schema and exit
};

// Sane ranges. A replay is a watch over minutes to hours: at most 1000
// rounds, 1 s to 1 h apart, and at most one day of waiting in all; a
// schedule runs at most one week of hourly samples.
inline constexpr int kMaxReplayRounds = 1000;
inline constexpr int kMinReplayInterval = 1;
inline constexpr int kMaxReplayInterval = 3600;
inline constexpr long long kMaxReplaySpanSeconds = 24 * 3600;
inline constexpr int kMaxScheduleHours = 168;
inline constexpr int kMaxSpeedMaxMB = 100000;  // 100 GB: past any line's few seconds

// Parses args (without the program name). On failure returns false, sets
// *err to the parser's error text and writes what the user must see
// (the error for a bad option, then the usage listing) to *diag.
bool parseOptions(const std::vector<std::string>& args, Options& o, std::string* err, std::string* diag);

std::string usageText();

}  // namespace corvane
