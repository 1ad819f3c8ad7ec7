// "CONEXAO DE SAIDA": public address and where it is.
#include "base/text.h"
#include "report/sections.h"

namespace corvane {

namespace {
void wanLine(formatter& f, const std::string& label, const std::string& value) {
  f.writeLine("  " + padRight(label, 20) + " " + value);
}
}  // namespace

void writeWANSection(formatter& f, const std::optional<WANInfo>& w) {
  f.writeSection("CONEXAO DE SAIDA");
  if (!w) {
    f.writeLine("  Informações WAN não coletadas.");
    return;
  }
  if (w->PublicIP.empty() && !w->Error.empty()) {
    f.writeLine("  Erro: " + w->Error);
    return;
  }
  wanLine(f, "IP Público:", dash(w->PublicIP));
  if (!w->GeoAvail) {
    f.writeLine("  Geolocalização: não disponível (" + w->Error + ")");
    return;
  }
  std::string country = w->CountryCode.empty() ? w->Country : w->Country + " (" + w->CountryCode + ")";
  wanLine(f, "País:", dash(country));
  std::string place = (!w->Region.empty() && w->Region != w->City) ? w->City + ", " + w->Region : w->City;
  wanLine(f, "Cidade:", dash(place));
  wanLine(f, "ISP:", dash(w->ISP));
  wanLine(f, "ASN:", dash(w->ASN));
}

}  // namespace corvane
