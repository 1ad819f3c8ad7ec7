// Protocol audits: TLS audit and Microsoft 365 mail probes.
#pragma once

#include <string>

#include "model/diagdata.h"

namespace corvane {

TLSAuditResult RunTLSAudit(const std::string& host, int port);
MailProbeBundle RunMailProbeBundle();

}  // namespace corvane
