#include "cli/exit_status.h"

namespace corvane {

int exitStatusOfLabel(std::string_view label) {
  if (label == "OK") return kExitOK;
  if (label == "AVISO") return kExitAviso;
  if (label == "ALERTA") return kExitAlerta;
  if (label == "CRITICO") return kExitCritico;
  return kExitNotMeasured;
}

int exitStatusOfRun(const DiagData& record) {
  if (!record.SeverityScore) return kExitNotMeasured;
  return exitStatusOfLabel(record.SeverityScore->Label);
}

int exitStatusOfTLS(const TLSAuditResult& r) {
  const std::string& g = r.OverallGrade;
  if (g.empty()) return kExitNotMeasured;
  // A browser refuses an untrusted chain whatever the rest of the grade.
  if (!r.ChainTrusted || g == "F") return kExitCritico;
  if (g == "A+" || g == "A") return kExitOK;
  if (g == "B") return kExitAviso;
  return kExitAlerta;  // C, D
}

}  // namespace corvane
