#include "cli/report_run.h"

#include "base/userinfo.h"
#include "collect/netpath/msp.h"

namespace corvane {

MSPHealthCollector liveMSPHealth() {
  return [](const std::optional<NetInfo>& net) { return CollectMSPHealth(net); };
}

void FinishRecord(DiagData& d) { FinishRecord(d, liveMSPHealth()); }

std::string Build(DiagData& d) { return Build(d, liveMSPHealth()); }

void hideURLPassword(DiagData& d, const std::string& url) {
  if (urlUserinfoWithPassword(url).empty()) return;
  forEachString(d, [&](std::string& s) { hideURLPasswordIn(s, url); });
}

}  // namespace corvane
