// The quick TLS mode (-tls HOST[:PORT]): the TLS audit alone, its report
// section or its JSON record, and an exit status that says whether a grade
// was given.
#pragma once

#include "cli/options.h"

namespace corvane {

int runTLSQuick(const Options& o);

}  // namespace corvane
