// Exit statuses for machines (-exit-code): monitoring plugins, RMM agents
// and cron wrappers read the run's verdict from the status alone. Without
// the option the program keeps its usual statuses (0 done, 1 option or
// output error).
#pragma once

#include <string_view>

#include "model/diagdata.h"
#include "model/tlsaudit.h"

namespace corvane {

// None is 1: that stays the option and output error. 2 is left alone too
// (shells and getopt-style tools use it for usage errors). The values sit
// well below 64, where sysexits(3) begins.
inline constexpr int kExitOK = 0;
inline constexpr int kExitAviso = 10;
inline constexpr int kExitAlerta = 11;
inline constexpr int kExitCritico = 12;
inline constexpr int kExitNotMeasured = 13;  // no verdict: the run could not measure

// "OK", "AVISO", "ALERTA", "CRITICO"; any other label (none) is not measured.
int exitStatusOfLabel(std::string_view label);
// A finished run: its severity label; a record without a score was not measured.
int exitStatusOfRun(const DiagData& record);
// The TLS quick mode by grade and trust: A+ and A with a trusted chain
// are OK, B is AVISO, C and D are ALERTA, F or a chain no system store
// trusts is CRITICO, and no grade (host unreachable, no handshake) is not
// measured.
int exitStatusOfTLS(const TLSAuditResult& r);

}  // namespace corvane
