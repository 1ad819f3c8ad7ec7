// Turns a run's record into the report text.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/diagdata.h"
#include "report/formatter.h"

namespace corvane {

// Gathers the MSP-health record (proxy settings, gateway liveness, APIPA)
// for a record that lacks it. The report never probes by itself: whoever
// builds it hands the probe in (the front end passes the live one, tests a
// fake).
using MSPHealthCollector = std::function<MSPHealth(const std::optional<NetInfo>& net)>;

// Sanitises the record in place, fills MSPHealth (once, through `collectMSP`;
// an empty collector leaves it absent) and SeverityScore (every time), and
// returns the report text.
std::string Build(DiagData& d, const MSPHealthCollector& collectMSP);
void buildReport(formatter& f, DiagData& d, const MSPHealthCollector& collectMSP);

// Uptime text: "1d 2h 3min" or "0h 5min"; "-" for zero or negative.
std::string formatDuration(Duration d);

void Sanitize(DiagData& d);
std::string sanitizeStr(std::string_view s);

}  // namespace corvane
