// Share-link text handling on outside bytes: the share server's reply (link
// extraction) and the user's and collectors' texts (redactors, SSID cut).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/delivery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string prefix = corvane::makerServers().shareBase + "/r/";

  // Any reply yields a link on the share server.
  std::string link = corvane::shareLinkFromReply(in, "abcdef012345");
  if (link.compare(0, prefix.size(), prefix) != 0) std::abort();
  if (link.find_first_of("\",}\n ") != std::string::npos) std::abort();
  // Embedded in a plausible reply too.
  link = corvane::shareLinkFromReply("{\"url\":\"" + prefix + in, "h");
  if (link.compare(0, prefix.size(), prefix) != 0) std::abort();

  std::string email = corvane::redactEmail(in);
  if (!email.empty() && email.find("***") == std::string::npos) std::abort();
  (void)corvane::redactDomain(in);
  (void)corvane::redactIPv4(in);
  if (corvane::redactMAC(in).size() > in.size()) std::abort();

  corvane::DiagData d;
  d.Email = in;
  d.Descricao = in;
  corvane::WiFiScan w;
  corvane::WiFiAP ap;
  ap.SSID = in;
  ap.BSSID = in;
  w.APs = {ap};
  w.CurrentSSID = in;  // a known value: masked wherever it occurs
  d.WiFiScan = w;
  d.Sys.emplace();
  d.Sys->Hostname = in;
  d.Net.emplace();
  d.Net->DNSServers = {in};
  (void)corvane::maskFreeText(in);
  corvane::applyAnonymization(d);
  if (d.Descricao.size() > 100) std::abort();
  return 0;
}
