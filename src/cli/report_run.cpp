#include "cli/report_run.h"

#include "collect/msp.h"

namespace corvane {

std::string Build(DiagData& d) {
  return Build(d, [](const std::optional<NetInfo>& net) { return CollectMSPHealth(net); });
}

}  // namespace corvane
