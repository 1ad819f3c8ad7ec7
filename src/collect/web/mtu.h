// The MTU of the primary interface and a path-MTU figure read from one TCP
// connection's negotiated segment size.
//
// GetMTUInfo takes only what the run hands it and uses the endpoint table;
// the probe's peer and limit, and the interface list of the decision, are
// open through the lower-case functions below for the tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "model/connectivity.h"
#include "model/endpoints.h"
#include "net/ifaces.h"

namespace corvane {

MTUResult GetMTUInfo(const std::string& primaryAdapter);

// What a TCP connection tells about the path: the MSS the peer accepts
// (the segment size of the connection, TCP options added back) and the
// MTU the kernel holds for the route (-1 when unknown).
struct TCPPathProbe {
  int MSS = 0;
  int RouteMTU = -1;
  int HeaderBytes = 40;  // IP + TCP headers without options (60 over IPv6)
};

// The MTU decision from the interface list and the probe (absent when the
// probe failed): the path MTU is the smallest of MSS + headers, the route's
// MTU and the interface's MTU.
MTUResult computeMTU(const std::string& primaryAdapter, const std::vector<net::Interface>& ifaces,
                     std::optional<TCPPathProbe> probe);
std::optional<TCPPathProbe> probeTCPMSS(const std::string& host = endpoints::kCloudflareDNS, int port = 443,
                                        Duration timeout = std::chrono::seconds(3));

}  // namespace corvane
