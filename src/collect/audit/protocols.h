// Protocol audits, as the run calls them: the TLS audit, the Microsoft 365
// mail probes, clock drift over NTP, the NAT type and the Teams media path
// over STUN, and IPv6 readiness.
#pragma once

#include <string>

#include "model/ipv6.h"
#include "model/mail.h"
#include "model/ntp.h"
#include "model/stun.h"
#include "model/tlsaudit.h"

namespace corvane {

TLSAuditResult RunTLSAudit(const std::string& host, int port);
MailProbeBundle RunMailProbeBundle();
NTPDriftResult RunNTPDriftProbe();
NATTypeResult RunSTUNProbe();
TeamsVoIPResult RunTeamsVoIPProbe();
IPv6Result RunIPv6Probe();

}  // namespace corvane
