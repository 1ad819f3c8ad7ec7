// Host targets are typed by the user: the clean-up, the host:port split and
// the private-address test must take any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "collect/netpath/hostreach_probe.h"
#include "net/dial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  corvane::CleanTarget t = corvane::cleanHostTarget(in);
  if (t.Host.size() > in.size()) __builtin_trap();
  if (t.Host.find_first_of("/?#") != std::string::npos) __builtin_trap();
  int port = 0;
  (void)corvane::net::parseInt(t.Port, port);
  (void)corvane::connectionAddress(t.Host, port);
  std::string h, p;
  (void)corvane::net::splitHostPort(in, h, p);
  (void)corvane::isPrivateHost(in);
  (void)corvane::net::isConnRefused(in);
  corvane::HostReachResult r;
  r.Host = t.Host;
  r.ResolvedIP = in;
  r.Port = port;
  (void)corvane::buildHostReachSummary(r, {corvane::VPNInfo{}});
  return 0;
}
