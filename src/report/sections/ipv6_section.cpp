#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeIPv6Section(formatter& f, const std::optional<IPv6Result>& r) {
  if (!r) return;
  f.writeSection("IPv6 REACHABILITY");
  f.writeField("IPv6 local disponível", r->HasIPv6Address ? "sim" : "não");
  if (!r->IPv6Addresses.empty()) f.writeField("Endereços locais", join(r->IPv6Addresses, ", "));
  f.writeField("AAAA resolve", r->AAAAResolves ? "sim" : "não");
  f.writeField("TCPv6 alcançável", r->TCPv6Reachable ? "sim" : "não");
  f.writeField("Duração", strf("%lld ms", r->DurationMs));
  if (r->Targets.empty()) return;
  f.writeSub("Por destino");
  for (const auto& t : r->Targets) {
    std::string mark, text;
    if (t.TCPv6Connected) {
      mark = "✓";
      text = strf("%s (%lldms)", t.AAAAAddress.c_str(), t.TCPv6RTTms);
    } else if (t.AAAAResolved) {
      mark = "△";
      text = "AAAA " + t.AAAAAddress + " — TCPv6 falhou";
    } else {
      mark = "✗";
      text = t.Error;
    }
    f.writeLine("    " + mark + " " + padRight(t.Hostname, 30) + " " + text);
  }
}

}  // namespace corvane
