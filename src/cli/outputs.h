// Outputs written beside the report: the HTML page and the metrics file.
#pragma once

#include <string>

#include "base/files.h"  // writeFileSafely: the outputs are replaced whole
#include "cli/options.h"
#include "model/diagdata.h"
#include "report/metrics.h"

namespace corvane {

// -html and -metrics of a single run. Success lines go to standard output
// unless `quiet` (JSON mode keeps standard output for the document); a
// failure is reported on standard error and does not change the exit status.
void writeRunOutputs(const Options& o, const DiagData& d, const std::string& report, const MetricsRun& run,
                     bool quiet);

}  // namespace corvane
