// Findings, Top-3 ranking, correlations and the severity score.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/diagdata.h"
#include "report/formatter.h"

namespace corvane {

// ---- Findings and the Top 3

// Severity weight x Score x Confidence, in 64 bits so no catalogue value
// (or a future one up to 100 x 100 x 100 and beyond) can overflow.
std::int64_t findingRank(const Finding& f);

// Reports a half-filled tension-first block on standard error. Never changes
// or drops the finding: it is still ranked and printed (in the short form).
void specificityRubricGate(const Finding& f);
void specificityRubricGate(const Finding& f, std::ostream& err);

// Best rank first; equal ranks keep catalogue order (stable sort), which
// makes the rule order a reliable tie-break.
void rankFindings(std::vector<Finding>& findings);

// The whole catalogue, in rule order: network, host, service/exposure.
std::vector<Finding> collectFindings(const DiagData& d);
std::vector<Finding> Top3(const DiagData& d);
// Every finding of the record, ranked: the Top 3 are the first three.
std::vector<Finding> rankedFindings(const DiagData& d);

void writeFindingTensionFirst(formatter& f, int index, int total, const Finding& fd);

// ---- Correlations

std::vector<Correlation> FindCorrelations(const DiagData& d);
void AppendCorrelationsToFindings(SeverityScore& s, const std::vector<Correlation>& c);

// ---- Severity score

SeverityScore ComputeSeverity(const DiagData& d);
int scoreNetwork(const DiagData& d);
int scoreSecurity(const DiagData& d);
int scorePerformance(const DiagData& d);
std::string severityLabel(int total);

}  // namespace corvane
