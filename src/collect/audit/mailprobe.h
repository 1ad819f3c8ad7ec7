// Internals of the Microsoft 365 mail probes, exposed for tests: the probe
// takes any host/port/protocol, and the config lets tests choose the trust
// store, which ports count as implicit TLS and the per-step limit.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "collect/audit/tlsconn.h"
#include "model/mail.h"

namespace corvane {

using namespace std::chrono_literals;

struct MailTarget {
  std::string Host;
  int Port = 0;
  std::string Protocol;
};
extern const std::vector<MailTarget> DefaultMailTargets;
extern const std::set<int> implicitTLSPorts;

struct MailProbeConfig {
  std::string caFile;                        // "" = system trust store
  std::set<int> implicitPorts = implicitTLSPorts;
  Duration step = 3s;                        // each network step's own limit
};

MailProbeResult RunMailProbe(const std::string& host, int port, const std::string& protocol,
                             const MailProbeConfig& cfg = {});
MailProbeBundle runMailProbeBundle(const std::vector<MailTarget>& targets, const MailProbeConfig& cfg = {});

// Capability lines and whether the upgrade command was accepted.
using UpgradeResult = std::pair<std::vector<std::string>, bool>;

std::string readBanner(net::Conn& c);
UpgradeResult smtpProbeSTARTTLS(net::Conn& c, const std::string& host, Duration step = 3s);
UpgradeResult imapProbeSTARTTLS(net::Conn& c, Duration step = 3s);
UpgradeResult pop3ProbeSTARTTLS(net::Conn& c, Duration step = 3s);
std::vector<std::string> probeCapabilities(net::Conn& c, const std::string& protocol, Duration step = 3s);
void fillCertInfo(MailProbeResult& r, net::Conn& c);
// Greeting text as stored: trimmed, over 200 bytes cut to 197 + "...".
std::string cutBanner(const std::string& s);

}  // namespace corvane
