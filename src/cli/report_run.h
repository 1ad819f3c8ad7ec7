// The report as a run builds it: the report frame wired to the live
// MSP-health probe, which it calls once for a record that lacks the check.
#pragma once

#include <string>

#include "model/diagdata.h"
#include "report/build.h"

namespace corvane {

std::string Build(DiagData& d);

}  // namespace corvane
