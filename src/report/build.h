// Turns a run's record into the report text.
#pragma once

#include <string>

#include "report/diagdata.h"
#include "report/formatter.h"

namespace corvane {

// Sanitises the record in place, fills MSPHealth (once) and SeverityScore
// (every time), and returns the report text.
std::string Build(DiagData& d);
void buildReport(formatter& f, DiagData& d);

// Uptime text: "1d 2h 3min" or "0h 5min"; "-" for zero or negative.
std::string formatDuration(Duration d);

void Sanitize(DiagData& d);
std::string sanitizeStr(std::string_view s);

}  // namespace corvane
