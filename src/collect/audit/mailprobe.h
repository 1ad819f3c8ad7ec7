// Internals of the Microsoft 365 mail probes, exposed for tests: the probe
// takes any host/port/protocol, and the config lets tests choose the trust
// store, which ports count as implicit TLS and the per-step limit.
#pragma once

#include <chrono>
#include <functional>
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

// The connection as the dialogues below use it: commands go out through
// `send` (false when the write failed: the dialogue then ends with what it
// has), the server's bytes come in through `read` (as net::Conn::read: >0
// bytes, 0 at the end, -1 with err set), and each step sets its own time
// limit. The probe runs them on a net::Conn (wireOn); the fuzz target on a
// peer's answers held in memory.
struct MailWire {
  std::function<bool(const std::string&)> send;
  net::LineReader::Source read;
  std::function<void(Duration)> deadlineIn;
};
MailWire wireOn(net::Conn& c);

std::string readBanner(const MailWire& w);
UpgradeResult smtpProbeSTARTTLS(const MailWire& w, const std::string& host, Duration step = 3s);
UpgradeResult imapProbeSTARTTLS(const MailWire& w, Duration step = 3s);
UpgradeResult pop3ProbeSTARTTLS(const MailWire& w, Duration step = 3s);
std::vector<std::string> probeCapabilities(const MailWire& w, const std::string& protocol, Duration step = 3s);
void fillCertInfo(MailProbeResult& r, net::Conn& c);
// Greeting text as stored: trimmed, over 200 bytes cut to 197 + "...".
std::string cutBanner(const std::string& s);

}  // namespace corvane
