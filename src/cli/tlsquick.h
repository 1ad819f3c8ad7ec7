// The quick TLS mode (-tls HOST[:PORT]): the TLS audit alone, its report
// section or its JSON record, and an exit status that says whether a grade
// was given.
#pragma once

#include "cli/options.h"
#include "cli/run_table.h"

namespace corvane {

int runTLSQuick(const Options& o);
// The same with the collectors handed in (tests pass a fake audit).
int runTLSQuick(const Options& o, const Collectors& col);

}  // namespace corvane
