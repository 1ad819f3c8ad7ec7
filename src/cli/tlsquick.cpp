#include "cli/tlsquick.h"

#include "base/json_writer.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/run_table.h"
#include "model/diagdata.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {

int runTLSQuick(const Options& o) {
  return runTLSQuick(o, liveCollectors());
}

int runTLSQuick(const Options& o, const Collectors& col) {
  // The target goes through the audit's own host clean-up, so a bracketed
  // IPv6 literal with a port, a bare host (port 443) and even a pasted URL
  // all work; only the audit's time limits bound the run. The audit row is
  // walked silently: the section or the record is the whole output.
  RunRequest req;
  req.tlsTarget = o.TLS;
  const DiagData d = walkRun(runSteps(kTLSQuickSteps), req, col, RunHooks{});
  const TLSAuditResult& r = *d.TLSAudit;
  if (o.JSON) {
    out(toJSON(r, 2) + "\n");
  } else {
    txtFormatter f;
    writeTLSAuditSection(f, d.TLSAudit);
    out(f.result());
  }
  if (r.OverallGrade.empty()) {
    errOut("corvane-cli -tls: " + (r.Error.empty() ? std::string("sem nota") : r.Error) + "\n");
    return o.ExitCode ? kExitNotMeasured : 1;
  }
  return o.ExitCode ? exitStatusOfTLS(r) : 0;
}

}  // namespace corvane
