// Running the system tools the collectors rely on. No shell is involved:
// arguments go to the program as given, so host names and URLs typed by the
// user can never become commands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/json_writer.h"  // Duration

namespace corvane {

// Output of a finished command and its error text ("" on exit status 0):
// the start failure, "exit status N", or "signal: killed" after the limit.
struct CmdResult {
  std::string output;
  std::string error;
  std::string errors{};  // standard error, when a HiddenCmd keeps it apart
  bool ok() const { return error.empty(); }
};

// Runs `name` found on PATH with `args`, bound to `timeout` from this call.
// Standard output and error are one stream, in the order written. Children
// run with LC_ALL=C so the parsers always read untranslated output.
CmdResult runCmd(Duration timeout, const std::string& name, const std::vector<std::string>& args);

// True when `name` resolves to an executable file on PATH (or is a path to
// one when it contains a slash). Runs nothing.
bool commandExists(const std::string& name);

// Full path of an executable on PATH, "" when none.
std::string lookPath(const std::string& name);

// A prepared command whose limit started counting when it was prepared.
// output() starts it, reads its standard output (standard error is
// discarded) and waits; a non-zero exit counts as a failure.
class HiddenCmd {
 public:
  HiddenCmd(Duration timeout, std::string name, std::vector<std::string> args);
  CmdResult output();
  // Keeps standard error in CmdResult::errors instead of discarding it: the
  // output stays what the parser reads, the errors say why it stopped.
  HiddenCmd& keepErrors() {
    keepErrors_ = true;
    return *this;
  }

 private:
  bool keepErrors_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::string name_;
  std::vector<std::string> args_;
};

std::unique_ptr<HiddenCmd> hiddenCmdTimeout(Duration timeout, const std::string& name,
                                            const std::vector<std::string>& args);

// The last, most specific layer of a dial error: "dial tcp 10.0.0.1:445:
// connect: connection refused" becomes "connection refused".
std::string shortenDialError(const std::string& err);

}  // namespace corvane
