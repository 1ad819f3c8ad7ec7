// The survey against a fake nmcli that replays recorded terse outputs, and a
// fixture sysfs tree for the driver link (the real readlink resolves it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/text.h"
#include "collect/hostpath.h"
#include "collect/wifi/wifi.h"
#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kFixtures = std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/wifi/";
const std::string kDeviceArgs = "-t -f DEVICE,TYPE,STATE device";
const std::string kListPrefix = "-t -f IN-USE,SSID,BSSID,SIGNAL,CHAN,RATE,SECURITY,FREQ device wifi list ifname";
// The listing is asked for the interface in use only.
std::string listArgs(const std::string& iface) { return kListPrefix + " " + iface; }
const std::string kListArgs = listArgs("wlp2s0");

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// What the fake nmcli answers to each of the two commands.
struct Reply {
  std::string output;
  int status = 0;
  bool hang = false;  // prints its output, then never ends
};

class WiFiCollect : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-wifi-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "root");
    const char* p = std::getenv("PATH");
    oldPath_ = p ? p : "/usr/bin:/bin";
    setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
    setFixtureRoot((dir_ / "root").string());
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    setFixtureRoot("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Installs the fake nmcli: it logs its arguments, answers the two known
  // commands from files and refuses anything else.
  void fakeNmcli(const Reply& device, const Reply& list) {
    auto put = [&](const std::string& key, const Reply& r) {
      spit(dir_ / (key + ".out"), r.output);
      spit(dir_ / (key + ".rc"), std::to_string(r.status));
      if (r.hang) spit(dir_ / (key + ".hang"), "");
    };
    put("device", device);
    put("list", list);
    const std::string d = dir_.string();
    spit(dir_ / "bin" / "nmcli",
         "#!/bin/sh\n"
         "D='" + d + "'\n"
         "printf '%s\\n' \"$*\" >> \"$D/calls.log\"\n"
         "case \"$*\" in\n"
         "  '" + kDeviceArgs + "') k=device ;;\n"
         "  '" + kListPrefix + " '*) k=list ;;\n"
         "  *) echo \"Error: unexpected arguments\"; exit 2 ;;\n"
         "esac\n"
         "cat \"$D/$k.out\"\n"
         "if [ -e \"$D/$k.hang\" ]; then exec sleep 120; fi\n"
         "exit \"$(cat \"$D/$k.rc\")\"\n");
    fs::permissions(dir_ / "bin" / "nmcli", fs::perms::owner_all);
  }

  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (auto& l : split(slurp((dir_ / "calls.log").string()), "\n"))
      if (!l.empty()) out.push_back(l);
    return out;
  }

  // sysfs as the kernel lays it out for a PCI card: the class entry links
  // into the device tree, the device to its driver, the driver to its module.
  void sysfsDriver(const std::string& iface, const std::string& pci, const std::string& driver, bool withModule) {
    fs::path sys = dir_ / "root" / "sys";
    fs::path dev = sys / "devices/pci0000:00" / pci;
    fs::create_directories(dev / "net" / iface);
    fs::create_directories(sys / "class/net");
    fs::create_directories(sys / "bus/pci/drivers" / driver);
    fs::create_directory_symlink("../../devices/pci0000:00/" + pci + "/net/" + iface, sys / "class/net" / iface);
    fs::create_directory_symlink("../../../" + pci, dev / "net" / iface / "device");
    fs::create_directory_symlink("../../../bus/pci/drivers/" + driver, dev / "driver");
    if (withModule) {
      fs::create_directories(sys / "module" / driver);
      fs::create_directory_symlink("../../../../module/" + driver, sys / "bus/pci/drivers" / driver / "module");
    }
  }

  fs::path dir_;
  std::string oldPath_;
};

TEST_F(WiFiCollect, OfficeWithFiveAPsOfOneSSIDAndTwentyNeighbours) {
  fakeNmcli({slurp(kFixtures + "office_device.txt")}, {slurp(kFixtures + "office_list.txt")});
  sysfsDriver("wlp2s0", "0000:00:14.3", "iwlwifi", true);

  WiFiScan s = CollectWiFiScan();
  EXPECT_EQ(calls(), (std::vector<std::string>{kDeviceArgs, kListArgs}));
  EXPECT_TRUE(s.Available);
  EXPECT_EQ(s.IfaceName, "wlp2s0");
  EXPECT_TRUE(s.Connected);
  EXPECT_EQ(s.CurrentSSID, "Corvane-Office");
  EXPECT_EQ(s.CurrentBSSID, "3c:84:6a:10:20:01");
  EXPECT_EQ(s.CurrentSignal, 40);
  EXPECT_EQ(s.CurrentRSSI, -80);
  EXPECT_EQ(s.CurrentBand, "2.4GHz");
  EXPECT_EQ(s.DriverName, "iwlwifi");
  EXPECT_TRUE(s.Notes.empty());
  // 26 listed, one hidden.
  ASSERT_EQ(s.APs.size(), 25u);
  EXPECT_EQ(s.APs[9].SSID, "Café Ñandú 2G");
  EXPECT_EQ(s.APs[12].SSID, "Visitantes");
  EXPECT_EQ(s.APs[12].Security, "");
  EXPECT_EQ(s.APs[24].SSID, "WiFi-Condomínio-Bloco-B-Térreo");

  AnalyzeWiFiScan(s);
  EXPECT_EQ(s.SameSSIDCount, 5);
  EXPECT_EQ(s.BetterAPCount, 3);
  EXPECT_TRUE(s.StickyClient);
  EXPECT_TRUE(s.BandImbalance);
  EXPECT_EQ(s.StickyEvidence,
            "AP atual 3c:84:6a:10:20:01 sinal 40% — outro AP 3c:84:6a:10:20:05 na mesma rede tem sinal 90%. "
            "Roaming não acionou.");
  EXPECT_EQ(s.Issues,
            (std::vector<std::string>{
                "[ALERTA] Sticky client — roam não acionou (atual 40% vs 90% disponível)",
                "[AVISO] Conectado em 2.4GHz — há AP 5GHz mesma rede com sinal 82%. Verificar se cliente prefere 5GHz"}));
}

TEST_F(WiFiCollect, HotelWithEscapedColonsAndTwoWiFiDevices) {
  fakeNmcli({slurp(kFixtures + "hotel_device.txt")}, {slurp(kFixtures + "hotel_list.txt")});
  sysfsDriver("wlp3s0", "0000:03:00.0", "mt7921e", true);
  sysfsDriver("wlx00c0ca123456", "0000:04:00.0", "rtl8xxxu", true);

  WiFiScan s = CollectWiFiScan();
  // The p2p device is not "wifi"; of the two radios only the first counts.
  EXPECT_EQ(s.IfaceName, "wlp3s0");
  EXPECT_EQ(calls(), (std::vector<std::string>{kDeviceArgs, listArgs("wlp3s0")}));
  EXPECT_TRUE(s.Connected);
  EXPECT_EQ(s.DriverName, "mt7921e");
  EXPECT_EQ(s.CurrentSSID, "Hotel:Lobby");
  EXPECT_EQ(s.CurrentBSSID, "a0:b1:c2:d3:e4:f5");
  std::vector<std::string> names;
  for (const auto& ap : s.APs) names.push_back(ap.SSID);
  EXPECT_EQ(names, (std::vector<std::string>{"Hotel:Lobby", "Hotel:Lobby", "Hotel:Lobby", "Sala:Reunião:2",
                                             "Guest\\Net", "C:\\", "Café ☕ Wi-Fi", "Hóspedes—Suíte Presidencial"}));
  EXPECT_EQ(s.APs[5].BSSID, "a0:b1:c2:d3:e5:03");
  EXPECT_EQ(s.APs[5].Security, "WPA1 WPA2");

  AnalyzeWiFiScan(s);
  EXPECT_FALSE(s.StickyClient);
  EXPECT_TRUE(s.BandImbalance);
  EXPECT_EQ(s.SameSSIDCount, 3);
  EXPECT_EQ(s.BetterAPCount, 1);
}

// The band comes from the frequency when nmcli lists it (6 GHz reuses
// channel numbers), access points are told apart by BSSID, and a stronger
// access point of the same network is never reported as "atual com melhor
// sinal".
TEST_F(WiFiCollect, SixGigahertzAndAStrongerAPOfTheSameNetwork) {
  fakeNmcli({"wlp2s0:wifi:connected\n"},
            {"*:Casa:AA\\:BB\\:CC\\:00\\:00\\:01:60:5:1200 Mbit/s:WPA3:5975 MHz\n"
             " :Casa:AA\\:BB\\:CC\\:00\\:00\\:02:75:36:866 Mbit/s:WPA3:5180 MHz\n"
             " :Casa:AA\\:BB\\:CC\\:00\\:00\\:02:75:36:866 Mbit/s:WPA3:5180 MHz\n"
             " :Vizinho:AA\\:BB\\:CC\\:00\\:00\\:03:30:6:130 Mbit/s:WPA2:2437 MHz\n"
             " :Antigo:AA\\:BB\\:CC\\:00\\:00\\:04:30:11:54 Mbit/s:WPA2\n"});
  WiFiScan s = CollectWiFiScan();
  EXPECT_EQ(calls(), (std::vector<std::string>{kDeviceArgs, kListArgs}));
  ASSERT_EQ(s.APs.size(), 5u);
  EXPECT_EQ(s.CurrentBand, "6GHz");
  EXPECT_EQ(s.APs[0].Channel, 5);
  EXPECT_EQ(s.APs[1].Band, "5GHz");
  EXPECT_EQ(s.APs[3].Band, "2.4GHz");
  EXPECT_EQ(s.APs[4].Band, "2.4GHz");  // no frequency listed: from the channel
  EXPECT_EQ(wifiBandFromFreq(7125), "6GHz");
  EXPECT_EQ(wifiBandFromFreq(0), "");

  AnalyzeWiFiScan(s);
  EXPECT_EQ(s.SameSSIDCount, 2);  // the AP listed twice counts once
  EXPECT_EQ(s.BetterAPCount, 1);
  EXPECT_FALSE(s.StickyClient);
  EXPECT_TRUE(s.Issues.empty());
  txtFormatter f;
  writeWiFiSection(f, s);
  std::string text = f.result();
  EXPECT_EQ(text.find("Roaming: OK"), std::string::npos) << text;
  EXPECT_NE(text.find("  [ Diagnóstico de roaming ]"), std::string::npos) << text;
  EXPECT_NE(text.find("\n    1 AP(s) na mesma rede com sinal melhor que o atual.\n"), std::string::npos) << text;
}

// Failures of nmcli itself: each leaves one note and the fields it reached.
struct FailCase {
  const char* name;
  Reply device;
  Reply list;
  bool available;
  bool connected;
  std::vector<std::string> notes;
  std::vector<std::string> calls;
  std::string driver;
};

TEST_F(WiFiCollect, FailuresBecomeNotes) {
  const std::string off = slurp(kFixtures + "off_device.txt");
  const std::string office = slurp(kFixtures + "office_device.txt");
  const std::string partial = slurp(kFixtures + "office_list.txt").substr(0, 120);
  const std::vector<FailCase> cases = {
      {"Wi-Fi switched off", {off}, {slurp(kFixtures + "off_list.txt")}, true, false, {}, {kDeviceArgs, kListArgs},
       "iwlwifi"},
      {"no Wi-Fi device", {slurp(kFixtures + "nowifi_device.txt")}, {}, false, false, {"no wifi interface present"},
       {kDeviceArgs}, ""},
      {"NetworkManager not running", {slurp(kFixtures + "nm_down.txt"), 8}, {}, false, false,
       {"nmcli device error: exit status 8"}, {kDeviceArgs}, ""},
      {"device listing hangs", {"wlp2s0:wifi:conn", 0, true}, {}, false, false, {"nmcli device error: signal: killed"},
       {kDeviceArgs}, ""},
      {"access-point listing fails, driver still read", {office}, {"Error: scanning not allowed.\n", 10}, true, true,
       {"nmcli wifi list error: exit status 10"}, {kDeviceArgs, kListArgs}, "iwlwifi"},
      {"access-point listing hangs, partial output dropped", {office}, {partial, 0, true}, true, true,
       {"nmcli wifi list error: signal: killed"}, {kDeviceArgs, kListArgs}, "iwlwifi"},
  };
  sysfsDriver("wlp2s0", "0000:00:14.3", "iwlwifi", true);
  for (const auto& c : cases) {
    // Only a hanging command gets a short limit; the others keep theirs so
    // a slow start on a busy machine cannot turn into a false time-out.
    WiFiScanLimits limits;
    if (c.device.hang) limits.device = 1500ms;
    if (c.list.hang) limits.list = 1500ms;
    std::error_code ec;
    fs::remove(dir_ / "calls.log", ec);
    fs::remove(dir_ / "device.hang", ec);
    fs::remove(dir_ / "list.hang", ec);
    fakeNmcli(c.device, c.list);
    WiFiScan s = CollectWiFiScan(limits);
    EXPECT_EQ(s.Available, c.available) << c.name;
    EXPECT_EQ(s.Connected, c.connected) << c.name;
    EXPECT_EQ(s.Notes, c.notes) << c.name;
    EXPECT_EQ(calls(), c.calls) << c.name;
    EXPECT_EQ(s.DriverName, c.driver) << c.name;
    EXPECT_TRUE(s.APs.empty()) << c.name;
    EXPECT_EQ(s.CurrentSSID, "") << c.name;
    AnalyzeWiFiScan(s);
    EXPECT_TRUE(s.Issues.empty()) << c.name;
  }
}

TEST_F(WiFiCollect, MissingNmcliRunsNothing) {
  // Only our empty bin directory on PATH: no nmcli, no readlink.
  setenv("PATH", (dir_ / "bin").c_str(), 1);
  WiFiScan s = CollectWiFiScan();
  EXPECT_FALSE(s.Available);
  EXPECT_EQ(s.Notes, std::vector<std::string>{"nmcli not present (NetworkManager required)"});
}

TEST_F(WiFiCollect, DriverLookupFallbacks) {
  struct Case {
    const char* name;
    std::string iface;
    std::string want;
  };
  // A built-in driver has no module link: readlink -f still prints a path
  // ending in "module", which must not become the driver's name.
  sysfsDriver("wlan0", "0000:01:00.0", "brcmfmac", false);
  // An unbound device has no driver link at all.
  fs::create_directories(dir_ / "root/sys/class/net/wlan1/device");
  // A name that would climb out of /sys/class/net finds a module there.
  fs::create_directories(dir_ / "root/sys/class/device/driver");
  fs::create_directories(dir_ / "root/sys/module/escaped");
  fs::create_directory_symlink("../../../module/escaped", dir_ / "root/sys/class/device/driver/module");
  const std::vector<Case> cases = {
      {"built-in driver", "wlan0", ""},
      {"no driver bound", "wlan1", ""},
      {"no such interface", "wlan9", ""},
      {"path climbing name refused", "..", ""},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(dir_ / "calls.log", ec);
    fakeNmcli({c.iface + ":wifi:disconnected\n"}, {""});
    WiFiScan s = CollectWiFiScan();
    EXPECT_EQ(s.IfaceName, c.iface) << c.name;
    EXPECT_EQ(s.DriverName, c.want) << c.name;
    EXPECT_TRUE(s.Notes.empty()) << c.name;
  }
}

}  // namespace
}  // namespace corvane
