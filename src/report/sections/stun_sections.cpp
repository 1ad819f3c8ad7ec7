#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeNATSTUNSection(formatter& f, const std::optional<NATTypeResult>& r) {
  if (!r) return;
  f.writeSection("NAT TYPE (STUN)");
  f.writeField("Servidor STUN", r->Server);
  f.writeField("Alcançável", r->Reachable ? "sim" : "não");
  f.writeField("Tipo de NAT", r->NATType);
  if (!r->LocalAddress.empty()) f.writeField("Endereço local", r->LocalAddress);
  if (!r->MappedAddress.empty()) f.writeField("Endereço mapeado (público)", r->MappedAddress);
  if (r->RTTms > 0) f.writeField("RTT", strf("%lld ms", r->RTTms));
  if (!r->Error.empty()) f.writeLine("  ⚠️  " + r->Error);
  if (r->NATType == "behind-nat")
    f.writeLine("  ℹ️  Cliente atrás de NAT — UX Teams/Zoom pode degradar em chamadas P2P.");
}

void writeTeamsVoIPSection(formatter& f, const std::optional<TeamsVoIPResult>& t) {
  if (!t) return;
  f.writeSection("TEAMS VOIP (UDP 3478 / STUN)");
  if (t->STUNReachable) {
    f.writeField("STUN binding", "OK");
    f.writeField("Servidor", t->STUNServer);
    f.writeField("RTT", strf("%lld ms", t->RTTMs));
    if (!t->PublicIP.empty()) f.writeField("IP público (NAT)", strf("%s:%d", t->PublicIP.c_str(), t->PublicPort));
    return;
  }
  f.writeField("STUN binding", "FALHOU — UDP 3478 possivelmente bloqueado");
  if (!t->Note.empty()) f.writeLine("  " + t->Note);
  f.writeAlert("[CRITICO]", "Teams VoIP não funcionará sem UDP 3478. Liberar firewall.");
}

}  // namespace corvane
