// What stands between the host and the internet and alters traffic: a
// captive portal, hosts-file redirections, an intercepting resolver.
//
// RunConnectivityChecks takes only what the run hands it and uses the
// endpoint table. Everything it talks to (the portal check's URL, the
// public resolver, time limits) and the system resolver itself are also
// reachable through the lower-case functions below, so the tests point them
// at servers of their own on loopback.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/connectivity.h"
#include "model/endpoints.h"

namespace corvane {

ConnectivityInfo RunConnectivityChecks(const std::vector<std::string>& dnsServers);

using LookupFn = std::function<std::string(const std::string& host, std::chrono::steady_clock::time_point deadline,
                                           std::vector<std::string>& out)>;

std::string systemLookup(const std::string& host, std::chrono::steady_clock::time_point deadline,
                         std::vector<std::string>& out);

struct DNSHijackOptions {
  std::string domain = endpoints::kCloudflareDoH;
  LookupFn systemResolve = systemLookup;  // the configured resolver (getaddrinfo)
  std::string publicServer = endpoints::kCloudflareDNS;  // IP literal
  int publicPort = 53;
  Duration limit = std::chrono::seconds(5);           // both lookups together
  Duration attemptTimeout = std::chrono::seconds(3);  // each query to the public server
};

struct ConnectivityOptions {
  std::string captiveURL = "http://" + endpoints::kConnectivityCheck + "/generate_204";
  Duration captiveTimeout = std::chrono::seconds(6);
  DNSHijackOptions dns;
};

ConnectivityInfo runConnectivityChecks(const std::vector<std::string>& dnsServers, const ConnectivityOptions& o);
CaptivePortalResult detectCaptivePortal(const std::string& url = "http://" + endpoints::kConnectivityCheck +
                                                                 "/generate_204",
                                        Duration timeout = std::chrono::seconds(6));
// Reads /etc/hosts (through the fixture root); empty when unreadable.
std::vector<HostsModification> parseHostsFile();
std::vector<HostsModification> parseHostsText(std::string_view text);
bool isLoopback(std::string_view addr);
DNSHijackResult checkDNSHijack(const std::string& configServer, const DNSHijackOptions& o = {});

// Lookups under a deadline (systemLookup is declared above). Return "" or
// the error text; `out` gets the unique address texts in answer order.
// `tcp` asks over TCP/53 instead of UDP/53.
std::string publicLookup(const std::string& host, const std::string& server, int port, Duration attemptTimeout,
                         std::chrono::steady_clock::time_point deadline, std::vector<std::string>& out,
                         bool tcp = false);

}  // namespace corvane
