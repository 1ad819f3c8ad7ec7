// Route tracing with the system's traceroute (tracepath as fallback): the
// pure hop-line parser and statistics, and the per-target runner.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "model/reach.h"

namespace corvane {

extern const std::vector<std::string> traceTargets;

const RE2& hopLinePattern();
const RE2& ipPattern();
const RE2& rttEntryPattern();

// One output line to a hop (raw: statistics not yet computed), or nothing.
std::optional<TraceHop> parseHopLine(std::string_view line);
void computeHopStats(TraceHop& hop);
// Every hop of a whole output, in order, with raw values.
std::vector<TraceHop> parseTraceOutput(std::string_view output);
// The same from tracepath's output (the fallback when traceroute is
// missing): one line per probe, "N:  addr  0.108ms", "N:  no reply" for a
// lost one; its "[LOCALHOST]" and "Resume" lines are no hops.
std::vector<TraceHop> parseTracepathOutput(std::string_view output);

TracerouteResult runTraceroute(const std::string& target);
std::vector<TracerouteResult> RunTraceroutes(const std::vector<std::string>& targets);

}  // namespace corvane
