// Placeholder until the TLS audit and mail probes land.
#include "collect/protocols.h"
#include "report/sections.h"

namespace corvane {
TLSAuditResult RunTLSAudit(const std::string&, int) { return {}; }
MailProbeBundle RunMailProbeBundle() { return {}; }
void writeTLSAuditSection(formatter&, const std::optional<TLSAuditResult>&) {}
void writeMailProbeSection(formatter&, const std::optional<MailProbeBundle>&) {}
}  // namespace corvane
