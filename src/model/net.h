// Records of the network-configuration collector: adapters, gateway, DNS
// servers and detected VPN/tunnel interfaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// Wireless details of an adapter. The collector attaches an empty one to
// interfaces whose name looks wireless; the Wi-Fi survey keeps its own data.
struct WiFiDetail {
  std::string SSID;
  std::string BSSID;
  std::string Signal;
  std::string Channel;
  std::string Band;
  std::string RadioType;
  std::string RxRate;
  std::string TxRate;
  std::string Auth;
  std::string Cipher;
  std::string RSSI;  // dBm as text
};

// One usable (up, non-loopback, addressed) network interface.
struct Adapter {
  std::string Name;
  std::string Description;  // never set on Linux
  std::string MACAddress;   // lowercase hex pairs joined by ':'
  std::vector<std::string> IPAddresses;  // without prefix; no link-local/loopback
  std::vector<std::string> DNSServers;
  std::string Gateway;      // next hop of this adapter's default route, if any
  bool DHCPEnabled = false; // a DHCP lease or route holds its address
  std::optional<WiFiDetail> WiFi;  // present only for wireless-looking names
};

// One detected VPN or tunnel interface.
struct VPNInfo {
  std::string Product;     // empty for a generic tunnel
  std::string Interface;
  std::string Type;        // tunnel kind, e.g. "TUN/WireGuard"
  std::string AssignedIP;
  std::string Gateway;
  std::vector<std::string> DNS;
  std::string SplitOrFull;  // always "desconhecido" from detection
  std::string Confidence;   // "alta" or "média"
  std::vector<std::string> Evidence;
};

// Result of the network-configuration collector.
struct NetInfo {
  std::vector<Adapter> Adapters;
  std::string DefaultGateway;  // next hop of the way to the internet; empty when none
  std::vector<std::string> DNSServers;
  std::string PrimaryAdapter;  // the interface of the way to the internet
  bool ProxyEnabled = false;   // a proxy is set in the environment
  std::string ProxyServer;     // that proxy, its password masked
  std::vector<VPNInfo> VPNs;
  std::string VPNDetected;     // product of the first VPN, or a generic text
  std::string VPNInterface;
  // Appended: the only way to the internet is IPv6 (an IPv6 default route
  // and no IPv4 one); DefaultGateway is then the IPv6 next hop.
  bool IPv6Only = false;
  // Appended: the local resolver stub in front of DNSServers (systemd-
  // resolved's "127.0.0.53 (systemd-resolved)"); DNSServers are then the
  // upstream servers it forwards to. Empty when names go straight out.
  std::string DNSStub{};
};

void writeValue(json::Writer& w, const WiFiDetail& v);
void writeValue(json::Writer& w, const Adapter& v);
void writeValue(json::Writer& w, const VPNInfo& v);
void writeValue(json::Writer& w, const NetInfo& v);

}  // namespace corvane
