#pragma once

#include "report/diagdata.h"

namespace corvane {

M365HealthInfo GetM365Health();

}  // namespace corvane
