#include <algorithm>

#include "base/text.h"
#include "base/utf8.h"
#include "report/sections.h"

namespace corvane {

namespace {

std::string emDash(const std::string& s) { return s.empty() ? "—" : s; }

// Names longer than the 32-character column keep their first 31 characters
// and an ellipsis. Characters, not bytes: a byte cut could split an accented
// letter of the name and leave broken UTF-8 in the report.
std::string fitSSID(std::string_view s) {
  if (utf8::length(s) <= 32) return std::string(s);
  size_t pos = 0;
  for (int n = 0; n < 31 && pos < s.size(); ++n) pos += utf8::decode(s.substr(pos)).second;
  return std::string(s.substr(0, pos)) + "…";
}

// Strongest first; equal signals keep nmcli's order so the report does not
// change between runs on the same listing.
void sortBySignal(std::vector<const WiFiAP*>& v) {
  std::stable_sort(v.begin(), v.end(), [](const WiFiAP* a, const WiFiAP* b) { return a->SignalPct > b->SignalPct; });
}

}  // namespace

void writeWiFiSection(formatter& f, const std::optional<WiFiScan>& w) {
  if (!w || !w->Available) return;
  const WiFiScan& s = *w;
  f.writeSection("WI-FI MULTI-AP + ROAMING");
  if (!s.Connected) {
    f.writeLine("  Status: Wi-Fi habilitado, NÃO conectado.");
    return;
  }

  f.writeField("Interface", emDash(s.IfaceName));
  f.writeField("SSID atual", emDash(s.CurrentSSID));
  f.writeField("BSSID atual", emDash(s.CurrentBSSID));
  f.writeField("Sinal", strf("%d%% (~%d dBm)", s.CurrentSignal, s.CurrentRSSI));
  if (!s.CurrentBand.empty()) f.writeField("Banda", s.CurrentBand);
  if (!s.DriverName.empty())
    f.writeField("Driver Wi-Fi", emDash(s.DriverName) + " " + emDash(s.DriverVersion) + " " + emDash(s.DriverDate));

  std::vector<const WiFiAP*> same, others;
  for (const auto& ap : s.APs) (ap.SSID == s.CurrentSSID ? same : others).push_back(&ap);
  sortBySignal(same);
  sortBySignal(others);

  f.writeSub("APs visíveis mesma SSID '" + s.CurrentSSID + strf("' (%zu)", same.size()));
  for (const WiFiAP* ap : same) {
    f.writeLine("    " + std::string(ap->IsCurrent ? "→ " : "  ") + ap->BSSID +
                strf("  sinal %3d%%  ch %3d (", ap->SignalPct, ap->Channel) + (ap->Band.empty() ? "?" : ap->Band) +
                ")  " + emDash(ap->RadioType));
  }
  if (same.empty()) f.writeLine("    (nenhum AP detectado — driver/scan limitado?)");

  if (!others.empty()) {
    f.writeSub(strf("Outras redes visíveis (%zu)", others.size()));
    for (const WiFiAP* ap : others) {
      f.writeLine("    " + padRight(fitSSID(ap->SSID), 32) + strf(" sinal %3d%%  ch %3d (", ap->SignalPct, ap->Channel) +
                  (ap->Band.empty() ? "?" : ap->Band) + ")");
    }
  }

  // A stronger access point of the same network is a finding in itself:
  // "atual com melhor sinal" would be untrue then.
  if (s.StickyClient || s.BandImbalance || !s.Issues.empty() || s.BetterAPCount > 0) {
    f.writeSub("Diagnóstico de roaming");
    if (s.StickyClient) {
      f.writeLine("    [ALERTA] Sticky client detectado");
      f.writeLine("             " + s.StickyEvidence);
    }
    if (s.BetterAPCount > 0) f.writeLine(strf("    %d AP(s) na mesma rede com sinal melhor que o atual.", s.BetterAPCount));
    if (s.BandImbalance) f.writeLine("    [AVISO] Cliente conectado em 2.4GHz quando 5GHz disponível na mesma rede.");
    // The sticky and band issues were just told in their own words.
    for (const auto& issue : s.Issues) {
      if (startsWith(issue, "[ALERTA] Sticky") || startsWith(issue, "[AVISO] Conectado em 2.4")) continue;
      f.writeLine("    " + issue);
    }
  } else {
    f.writeLine(strf("  Roaming: OK — %d AP(s) mesma SSID, atual com melhor sinal.", s.SameSSIDCount));
  }

  if (!s.Notes.empty()) {
    f.writeLine("");
    f.writeLine("  Notas técnicas:");
    for (const auto& n : s.Notes) f.writeLine("    - " + n);
  }
}

}  // namespace corvane
