#include "cli/report_run.h"

#include "base/userinfo.h"
#include "collect/netpath/msp.h"

namespace corvane {

MSPHealthCollector liveMSPHealth() {
  return [](const std::optional<NetInfo>& net) { return CollectMSPHealth(net); };
}

void FinishRecord(DiagData& d) { FinishRecord(d, liveMSPHealth()); }

std::string Build(DiagData& d) { return Build(d, liveMSPHealth()); }

namespace {
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}
}  // namespace

void hideURLPassword(DiagData& d, const std::string& url) {
  const std::string ui = urlUserinfoWithPassword(url);
  if (ui.empty()) return;
  const size_t colon = ui.find(':');
  const std::string secret = ui.substr(colon + 1);
  const std::string masked = ui.substr(0, colon + 1) + "***";
  forEachString(d, [&](std::string& s) {
    replaceAll(s, ui + "@", masked + "@");
    // A secret of a few characters would match ordinary text; the whole
    // userinfo above already covers the URLs themselves.
    if (secret.size() >= 4) replaceAll(s, secret, "***");
  });
}

}  // namespace corvane
