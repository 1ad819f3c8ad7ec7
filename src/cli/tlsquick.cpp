#include "cli/tlsquick.h"

#include "base/json_writer.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/outputs.h"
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
  const Time started = now();
  const DiagData d = walkRun(runSteps(kTLSQuickSteps), req, col, RunHooks{});
  const MetricsRun timing{started, std::chrono::duration_cast<Duration>(now() - started)};
  const TLSAuditResult& r = *d.TLSAudit;
  txtFormatter f;
  writeTLSAuditSection(f, d.TLSAudit);
  const std::string section = f.result();
  int rc = 0;
  const NoticeStream notices(o.JSON || o.Quiet);
  if (o.JSON) {
    out(toJSON(r, 2) + "\n");
  } else if (!o.Out.empty()) {
    // The folder was tried before the audit; a late failure still shows
    // the section.
    if (std::string e = writeFileSafely(o.Out, section); !e.empty()) {
      errOut("salvar arquivo: " + e + "\n");
      out(section);
      rc = 1;
    } else {
      notice("Relatório salvo em: " + o.Out + "\n");
    }
  } else {
    out(section);
  }
  // The page and the metrics of the audit alone, as beside a whole run.
  writeRunOutputs(o, d, section, timing);
  if (rc != 0) return rc;
  if (r.OverallGrade.empty()) {
    errOut("corvane-cli -tls: " + (r.Error.empty() ? std::string("sem nota") : r.Error) + "\n");
    return o.ExitCode ? kExitNotMeasured : 1;
  }
  return o.ExitCode ? exitStatusOfTLS(r) : 0;
}

}  // namespace corvane
