// Placeholder until the analysis (findings, severity, MSP health) lands.
#include "collect/msp.h"
#include "report/analysis.h"
#include "report/sections.h"

namespace corvane {
std::vector<Finding> collectFindings(const DiagData&) { return {}; }
std::vector<Finding> Top3(const DiagData&) { return {}; }
std::vector<Correlation> FindCorrelations(const DiagData&) { return {}; }
void AppendCorrelationsToFindings(SeverityScore&, const std::vector<Correlation>&) {}
SeverityScore ComputeSeverity(const DiagData&) { return {}; }
MSPHealth CollectMSPHealth(const std::optional<NetInfo>&) { return {}; }
void writeTop3Section(formatter&, const DiagData&) {}
void writeMSPHealthSection(formatter&, const std::optional<MSPHealth>&) {}
void writeSeveritySection(formatter&, const std::optional<SeverityScore>&) {}
void writeAnalysis(formatter&, const DiagData&) {}
}  // namespace corvane
