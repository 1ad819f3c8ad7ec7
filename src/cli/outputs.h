// Outputs written beside the report: the HTML page and the metrics file.
#pragma once

#include <string>

#include "cli/options.h"
#include "model/diagdata.h"
#include "report/metrics.h"

namespace corvane {

// Writes `text` to `path` through a temporary file in the same folder and a
// rename, so a reader (node_exporter's textfile collector, a browser) sees
// the previous file or the new one, never half of one. Permission bits 0644.
// Returns "" or the reason.
std::string writeFileAtomic(const std::string& path, const std::string& text);

// -html and -metrics of a single run. Success lines go to standard output
// unless `quiet` (JSON mode keeps standard output for the document); a
// failure is reported on standard error and does not change the exit status.
void writeRunOutputs(const Options& o, const DiagData& d, const std::string& report, const MetricsRun& run,
                     bool quiet);

}  // namespace corvane
