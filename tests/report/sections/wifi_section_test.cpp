#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/text.h"
#include "collect/wifi/wifi.h"
#include "report/build.h"
#include "report/sections.h"

namespace corvane {
namespace {

const std::string kHead =
    "\n======================================================================\n"
    "  WI-FI MULTI-AP + ROAMING\n"
    "======================================================================\n";

std::string render(const std::optional<WiFiScan>& s) {
  txtFormatter f;
  writeWiFiSection(f, s);
  return f.result();
}

WiFiAP ap(std::string ssid, std::string bssid, int signal, int channel, bool current = false) {
  WiFiAP a;
  a.SSID = std::move(ssid);
  a.BSSID = std::move(bssid);
  a.SignalPct = signal;
  a.RSSI = wifiRSSIFromSignal(signal);
  a.Channel = channel;
  a.Band = wifiBandFromChannel(channel);
  a.IsCurrent = current;
  return a;
}

// A connected record built the way the collector fills it, then analysed.
WiFiScan connected(std::vector<WiFiAP> aps) {
  WiFiScan s;
  s.Available = true;
  s.Connected = true;
  s.IfaceName = "wlan0";
  s.APs = std::move(aps);
  for (const auto& a : s.APs)
    if (a.IsCurrent) {
      s.CurrentSSID = a.SSID;
      s.CurrentBSSID = a.BSSID;
      s.CurrentSignal = a.SignalPct;
      s.CurrentRSSI = a.RSSI;
      s.CurrentBand = a.Band;
      break;
    }
  AnalyzeWiFiScan(s);
  return s;
}

// Lines of the text that start with the given prefix, in order.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& l : split(text, "\n"))
    if (startsWith(l, prefix)) out.push_back(l);
  return out;
}

TEST(WiFiSection, NothingWithoutAWiFiDevice) {
  EXPECT_EQ(render(std::nullopt), "");
  WiFiScan s;
  s.Notes = {"nmcli not present (NetworkManager required)"};
  EXPECT_EQ(render(s), "");
}

TEST(WiFiSection, NotConnectedStopsAfterStatus) {
  WiFiScan s;
  s.Available = true;
  s.IfaceName = "wlp2s0";
  s.Notes = {"nmcli wifi list error: exit status 10"};
  EXPECT_EQ(render(s), kHead + "  Status: Wi-Fi habilitado, NÃO conectado.\n");
}

TEST(WiFiSection, OfficeReportFromRecordedListing) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/wifi/office_list.txt");
  std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WiFiScan s = connected(parseNmcliWifiList(listing));
  s.IfaceName = "wlp2s0";
  s.DriverName = "iwlwifi";
  AnalyzeWiFiScan(s);
  std::ifstream gin(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/wifi/office_section.txt");
  std::string golden((std::istreambuf_iterator<char>(gin)), std::istreambuf_iterator<char>());
  EXPECT_EQ(render(s), golden);
}

TEST(WiFiSection, SameSSIDStrongestFirstWithStableTies) {
  // 40, 82, 40, 65, 90 in listing order; the current AP is the second 40.
  WiFiScan s = connected({ap("Office", "aa:01", 40, 6), ap("Office", "aa:02", 82, 36), ap("Office", "aa:03", 40, 11, true),
                          ap("Office", "aa:04", 65, 1), ap("Office", "aa:05", 90, 149)});
  EXPECT_EQ(linesStarting(render(s), "    "),
            (std::vector<std::string>{
                "      aa:05  sinal  90%  ch 149 (5GHz)  —",
                "      aa:02  sinal  82%  ch  36 (5GHz)  —",
                "      aa:04  sinal  65%  ch   1 (2.4GHz)  —",
                "      aa:01  sinal  40%  ch   6 (2.4GHz)  —",
                "    → aa:03  sinal  40%  ch  11 (2.4GHz)  —",
                "    [ALERTA] Sticky client detectado",
                "             AP atual aa:03 sinal 40% — outro AP aa:05 na mesma rede tem sinal 90%. Roaming não acionou.",
                "    3 AP(s) na mesma rede com sinal melhor que o atual.",
                "    [AVISO] Cliente conectado em 2.4GHz quando 5GHz disponível na mesma rede.",
            }));
}

TEST(WiFiSection, OtherNetworksColumnCutsLongNamesByCharacter) {
  WiFiScan s = connected({ap("Office", "aa:01", 80, 36, true), ap(std::string(40, 'L'), "bb:01", 50, 6),
                          ap(std::string(32, 'E'), "bb:02", 60, 20),
                          ap("Condomínio Residencial Ipê-Amarelo", "bb:03", 7, 0),
                          ap("Curta", "bb:04", 100, 165)});
  EXPECT_EQ(linesStarting(render(s), "    "),
            (std::vector<std::string>{
                "    → aa:01  sinal  80%  ch  36 (5GHz)  —",
                "    Curta                            sinal 100%  ch 165 (5GHz)",
                "    EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE sinal  60%  ch  20 (?)",
                "    LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL… sinal  50%  ch   6 (2.4GHz)",
                "    Condomínio Residencial Ipê-Amar… sinal   7%  ch   0 (?)",
            }));
}

// A stronger access point of the same network, even below the sticky
// threshold, is told as such: the current one is not "com melhor sinal".
TEST(WiFiSection, StrongerAPIsNeverRoamingOK) {
  WiFiScan s = connected({ap("Casa", "aa:01", 70, 36, true), ap("Casa", "aa:02", 75, 1)});
  EXPECT_EQ(s.BetterAPCount, 1);
  std::string text = render(s);
  EXPECT_FALSE(contains(text, "Roaming: OK")) << text;
  EXPECT_TRUE(contains(text, "\n  [ Diagnóstico de roaming ]\n  ----")) << text;
  EXPECT_TRUE(contains(text, "\n    1 AP(s) na mesma rede com sinal melhor que o atual.\n")) << text;
}

TEST(WiFiSection, FullLayoutWhenNoRuleFired) {
  WiFiScan s = connected({ap("Casa", "aa:01", 70, 36, true), ap("Casa", "aa:02", 65, 1)});
  s.DriverName = "ath10k_pci";
  s.Notes = {"first note", "second note"};
  EXPECT_EQ(s.BetterAPCount, 0);
  EXPECT_EQ(render(s), kHead +
                           "  Interface:                   wlan0\n"
                           "  SSID atual:                  Casa\n"
                           "  BSSID atual:                 aa:01\n"
                           "  Sinal:                       70% (~-65 dBm)\n"
                           "  Banda:                       5GHz\n"
                           "  Driver Wi-Fi:                ath10k_pci — —\n"
                           "\n  [ APs visíveis mesma SSID 'Casa' (2) ]\n"
                           "  --------------------------------------------------------------------\n"
                           "    → aa:01  sinal  70%  ch  36 (5GHz)  —\n"
                           "      aa:02  sinal  65%  ch   1 (2.4GHz)  —\n"
                           "  Roaming: OK — 2 AP(s) mesma SSID, atual com melhor sinal.\n"
                           "\n"
                           "  Notas técnicas:\n"
                           "    - first note\n"
                           "    - second note\n");
}

TEST(WiFiSection, ConnectedWithoutAnAPInUse) {
  // nmcli said connected but marked no access point: dashes, no band or
  // driver lines, an empty same-network group and every AP as "other".
  WiFiScan s = connected({ap("Vizinho", "bb:01", 30, 6)});
  EXPECT_EQ(render(s), kHead +
                           "  Interface:                   wlan0\n"
                           "  SSID atual:                  —\n"
                           "  BSSID atual:                 —\n"
                           "  Sinal:                       0% (~0 dBm)\n"
                           "\n  [ APs visíveis mesma SSID '' (0) ]\n"
                           "  --------------------------------------------------------------------\n"
                           "    (nenhum AP detectado — driver/scan limitado?)\n"
                           "\n  [ Outras redes visíveis (1) ]\n"
                           "  --------------------------------------------------------------------\n"
                           "    Vizinho                          sinal  30%  ch   6 (2.4GHz)\n"
                           "  Roaming: OK — 0 AP(s) mesma SSID, atual com melhor sinal.\n");
}

TEST(WiFiSection, DiagnosisTellsEachRuleOnce) {
  struct Case {
    const char* name;
    WiFiScan scan;
    std::vector<std::string> diagnosis;
  };
  const std::vector<Case> cases = {
      {"sticky at 25 hides the weak-signal line",
       connected({ap("O", "aa:01", 25, 36, true), ap("O", "aa:02", 80, 40)}),
       {"    [ALERTA] Sticky client detectado",
        "             AP atual aa:01 sinal 25% — outro AP aa:02 na mesma rede tem sinal 80%. Roaming não acionou.",
        "    1 AP(s) na mesma rede com sinal melhor que o atual."}},
      {"weak signal alone",
       connected({ap("O", "aa:01", 25, 36, true), ap("O", "aa:02", 70, 40)}),
       {"    1 AP(s) na mesma rede com sinal melhor que o atual.",
        "    [ALERTA] Sinal Wi-Fi muito baixo (25%, ~-88 dBm) — AP fora de alcance ou interferência"}},
      {"band imbalance told once",
       connected({ap("O", "aa:01", 70, 11, true), ap("O", "aa:02", 60, 36)}),
       {"    [AVISO] Cliente conectado em 2.4GHz quando 5GHz disponível na mesma rede."}},
  };
  for (const auto& c : cases) {
    std::string text = render(c.scan);
    auto lines = split(text, "\n");
    auto it = std::find(lines.begin(), lines.end(), "  [ Diagnóstico de roaming ]");
    ASSERT_NE(it, lines.end()) << c.name;
    std::vector<std::string> got(it + 2, lines.end() - 1);  // after the rule, before the final ""
    EXPECT_EQ(got, c.diagnosis) << c.name;
    EXPECT_FALSE(contains(text, "Roaming: OK")) << c.name;
  }
}

TEST(WiFiSection, HostileNamesAreCleanAfterSanitizing) {
  DiagData d;
  WiFiScan s = connected(parseNmcliWifiList(
      "*:Office:aa\\:01:80:36:540 Mbit/s:WPA2\n"
      " :Evil\x1b[31mRed\x07\xff\xfeNet:bb\\:01:50:6:54 Mbit/s:WPA2\n"
      " :Tab\tand\x7f""del:bb\\:02:40:6:54 Mbit/s:WPA2\n"));
  d.WiFiScan = s;
  Sanitize(d);
  std::string text = render(d.WiFiScan);
  for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\t') << int(c);
  EXPECT_TRUE(contains(text, "    EvilRed\xEF\xBF\xBD\xEF\xBF\xBDNet")) << text;
}

TEST(WiFiSection, TenThousandAccessPoints) {
  std::vector<WiFiAP> aps;
  aps.push_back(ap("Office", "aa:00:00", 100, 36, true));  // the strongest: roaming is OK
  for (int i = 1; i < 10000; ++i)
    aps.push_back(ap(i % 10 == 0 ? "Office" : strf("Net%d", i), strf("bb:%02x:%02x", i >> 8, i & 0xff), i % 101, i % 200));
  WiFiScan s = connected(std::move(aps));
  std::string text = render(s);
  EXPECT_TRUE(contains(text, "[ APs visíveis mesma SSID 'Office' (1000) ]"));
  EXPECT_TRUE(contains(text, "[ Outras redes visíveis (9000) ]"));
  EXPECT_EQ(linesStarting(text, "    ").size(), 10000u);
  // Long runs of equal signals: the listing order must survive the sort
  // (a plain introsort reorders them once the group is large).
  int lastSignal = 101, lastIndex = 0;
  for (const auto& line : linesStarting(text, "    Net")) {
    int index = 0, signal = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "    Net%d sinal %d%%", &index, &signal), 2) << line;
    ASSERT_LE(signal, lastSignal) << line;
    if (signal == lastSignal) {
      ASSERT_GT(index, lastIndex) << line;
    }
    lastSignal = signal;
    lastIndex = index;
  }
  EXPECT_TRUE(contains(text, "  Roaming: OK — 1000 AP(s) mesma SSID, atual com melhor sinal.\n"));
}

}  // namespace
}  // namespace corvane
