// "EXPOSICAO INTERNET (SHODAN)": what the internet knows about the address.
#include <algorithm>

#include "base/text.h"
#include "report/sections.h"

namespace corvane {

void writeWANExposureSection(formatter& f, const std::optional<WANExposure>& e) {
  f.writeSection("EXPOSICAO INTERNET (SHODAN)");
  if (!e) {
    f.writeLine("  [dados de exposição não coletados]");
    return;
  }
  if (!e->Error.empty()) {
    f.writeLine("  Erro: " + e->Error);
    return;
  }
  if (!e->Found) {
    f.writeLine("  IP " + e->IP + " não indexado pelo Shodan (sem exposição detectada).");
    return;
  }
  f.writeField("IP Público", e->IP);
  std::string ports = "nenhuma detectada";
  if (!e->Ports.empty()) {
    std::vector<std::string> texts;
    bool sensitive = false;
    const auto& bad = dangerousPorts();
    for (int p : e->Ports) {
      texts.push_back(std::to_string(p));
      if (std::find(bad.begin(), bad.end(), p) != bad.end()) sensitive = true;
    }
    ports = join(texts, ", ");
    if (sensitive) ports += "  [ALERTA] portas sensíveis expostas";
  }
  f.writeField("Portas abertas", ports);
  if (!e->Vulns.empty()) {
    f.writeLine("");
    f.writeLine(strf("  [CRITICO] VULNERABILIDADES DETECTADAS (%d CVE(s)):", static_cast<int>(e->Vulns.size())));
    for (const auto& v : e->Vulns) f.writeLine("    - " + v);
  }
  if (!e->Tags.empty()) f.writeField("Tags Shodan", join(e->Tags, ", "));
  if (!e->Hostnames.empty()) f.writeField("Hostnames", join(e->Hostnames, ", "));
}

}  // namespace corvane
