// Where a finished run goes: the output mode (JSON, the report on standard
// output, or the report in a file), the outputs beside it (the HTML page and
// the metrics file) and the webhook.
#pragma once

#include <string>

#include "base/files.h"  // writeFileSafely: the outputs are replaced whole
#include "cli/options.h"
#include "model/diagdata.h"
#include "report/metrics.h"

namespace corvane {

// In this order of precedence: -json wins over -stdout, which wins over the
// file (-out, or a time-stamped name).
enum class OutputMode { JSON, Stdout, File };
OutputMode outputModeOf(const Options& o);

// Delivers a finished record and its report text, the same way in every
// mode: the mode's own output, then -html and -metrics, then the webhook
// when asked, then (except in JSON mode, whose standard output is the
// document alone) the closing progress line. Returns the exit status: 1
// only when the report file cannot be written, in which case the report
// goes to standard output after the error, so minutes of probing are not
// lost, and nothing else is delivered.
int deliverRun(const Options& o, const DiagData& record, const std::string& report, const MetricsRun& timing);

// The files this command line will write (-out, or the default report
// name in the current folder; -html; -metrics), tried before any probe
// runs: "" or the first failure as "-out <path>: <reason>".
std::string checkDestinations(const Options& o);

// -html and -metrics of a single run. Success lines are notices (standard
// error with -json or -quiet); a failure is reported on standard error and
// does not change the exit status.
void writeRunOutputs(const Options& o, const DiagData& d, const std::string& report, const MetricsRun& run);
// -push-gateway: the metrics text of one run or sample pushed, as this
// machine's group (instance = its host name). A failure is told on standard
// error and changes no exit status, as a failed -metrics file does not;
// success is a notice when `tellSuccess`.
void pushRunMetrics(const std::string& gateway, const DiagData& d, const std::string& metrics,
                    bool tellSuccess = true);

}  // namespace corvane
