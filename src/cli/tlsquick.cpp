#include "cli/tlsquick.h"

#include "base/json_writer.h"
#include "cli/console.h"
#include "collect/protocols.h"
#include "model/diagdata.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {

int runTLSQuick(const Options& o) {
  // The target goes through the audit's own host clean-up, so a bracketed
  // IPv6 literal with a port, a bare host (port 443) and even a pasted URL
  // all work; only the audit's time limits bound the run.
  DiagData d;
  d.TLSAudit = RunTLSAudit(o.TLS, 443);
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
    return 1;
  }
  return 0;
}

}  // namespace corvane
