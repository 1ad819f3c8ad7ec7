// Findings, Top-3 ranking, correlations and the severity score.
#pragma once

#include <vector>

#include "report/diagdata.h"

namespace corvane {

std::vector<Finding> collectFindings(const DiagData& d);
std::vector<Finding> Top3(const DiagData& d);
std::vector<Correlation> FindCorrelations(const DiagData& d);
void AppendCorrelationsToFindings(SeverityScore& s, const std::vector<Correlation>& c);
SeverityScore ComputeSeverity(const DiagData& d);

}  // namespace corvane
