// Host configuration texts: the route table, resolv.conf, the kernel's TCP
// counters, interface names against the VPN fingerprints, and address text.
#include <cstdint>
#include <string>

#include "base/text.h"
#include "collect/netpath/netinfo.h"
#include "collect/netpath/tcphealth.h"
#include "report/formatter.h"
#include "report/sections.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string gw = corvane::parseDefaultGateway(text);
  if (!gw.empty() && !corvane::net::parseIP(gw)) __builtin_trap();
  auto dns = corvane::parseResolvConf(text);
  for (const auto& d : dns)
    if (d.empty()) __builtin_trap();
  corvane::TCPHealth h = corvane::parseTCPSnmp(text);
  if (h.SegmentsSent > 0 && h.RetransRatePct != static_cast<double>(h.SegmentsRetrans) / h.SegmentsSent * 100)
    __builtin_trap();

  std::string first = text.substr(0, text.find('\n'));
  auto m = corvane::matchFingerprint(corvane::toLower(first), dns);
  if (!m.confidence.empty() && m.evidence.empty()) __builtin_trap();
  // Address text: canonical form parses back to the same address.
  if (auto ip = corvane::net::parseIP(first)) {
    auto again = corvane::net::parseIP(ip->str());
    if (!again || again->b != ip->b) __builtin_trap();
  }
  if (auto net = corvane::net::parseCIDR(first)) (void)net->contains(net->ip);

  corvane::NetInfo n;
  n.DNSServers = dns;
  n.DefaultGateway = gw;
  corvane::VPNInfo v;
  v.Interface = first;
  v.Product = m.product;
  v.Evidence = m.evidence;
  n.VPNs = {v};
  corvane::txtFormatter f;
  corvane::writeNetSection(f, n);
  corvane::writeTCPHealthSection(f, h, n);
  return 0;
}
