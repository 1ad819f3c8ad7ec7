#pragma once

#include <optional>

#include "report/diagdata.h"

namespace corvane {

// Proxy settings and default-gateway liveness, computed once per record.
MSPHealth CollectMSPHealth(const std::optional<NetInfo>& net);

}  // namespace corvane
