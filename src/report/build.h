// Turns a run's record into the report text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagdata.h"
#include "report/formatter.h"

namespace corvane {

// Gathers the MSP-health record (proxy settings, gateway liveness, APIPA)
// for a record that lacks it. The report never probes by itself: whoever
// builds it hands the probe in (the front end passes the live one, tests a
// fake).
using MSPHealthCollector = std::function<MSPHealth(const std::optional<NetInfo>& net)>;

// Finishes a run's record, in the one order every output relies on:
//   1. Sanitize: every text from a peer, a file or a command is cleaned in
//      place, so no output needs to clean it again;
//   2. MSPHealth, only when the record has none (the gateway and proxy
//      checks touch the network, so a record is probed once), collected
//      through `collectMSP` and cleaned like the rest; an empty collector
//      leaves it absent;
//   3. SeverityScore with the correlations appended to its findings,
//      computed anew on every call so it always matches the data (a second
//      call does not append the correlations twice).
// After it, the record is read-only: the text report, the JSON, the HTML
// page, the metrics, the share payload and the webhook all take it as
// `const DiagData&`, and none of them can see a half-finished record.
void FinishRecord(DiagData& d, const MSPHealthCollector& collectMSP);

// The report text of a finished record, and the same through any formatter.
// Neither changes the record: the Top 3 at the top works out its findings
// from the record itself, so nothing written early depends on the score.
std::string RenderReport(const DiagData& d);
void buildReport(formatter& f, const DiagData& d);
// The run steps whose skipping (DiagData::Skipped) the report shows in the
// place of their section.
const std::vector<std::string_view>& reportedSkippableSteps();

// FinishRecord, then RenderReport: one call gives the text and leaves the
// score and the MSP-health record stored in `d`.
std::string Build(DiagData& d, const MSPHealthCollector& collectMSP);

// Uptime text: "1d 2h 3min" or "0h 5min"; "-" for zero or negative.
std::string formatDuration(Duration d);

void Sanitize(DiagData& d);
std::string sanitizeStr(std::string_view s);

}  // namespace corvane
