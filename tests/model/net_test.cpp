#include <gtest/gtest.h>

#include "model/net.h"

namespace corvane {
namespace {

TEST(NetInfoJSON, Populated) {
  NetInfo n;
  Adapter eth;
  eth.Name = "eth0";
  eth.MACAddress = "00:11:22:aa:bb:cc";
  eth.IPAddresses = {"192.168.0.10", "2001:db8::1"};
  eth.DNSServers = {"192.168.0.1"};
  Adapter wl;
  wl.Name = "wlp2s0";
  wl.IPAddresses = {"10.0.0.5"};
  wl.WiFi = WiFiDetail{};
  wl.WiFi->RSSI = "-61";
  n.Adapters = {eth, wl};
  n.DefaultGateway = "192.168.0.1";
  n.DNSServers = {"192.168.0.1"};
  n.PrimaryAdapter = "eth0";
  VPNInfo v;
  v.Interface = "tun0";
  v.Type = "TUN";
  v.SplitOrFull = "desconhecido";
  v.Confidence = "média";
  v.Evidence = {"nome/descrição contém \"tun0\""};
  n.VPNs = {v};
  n.VPNDetected = "VPN/túnel (não identificado)";
  n.VPNInterface = "tun0";

  EXPECT_EQ(
      toJSON(n, 0),
      "{\"Adapters\":["
      "{\"Name\":\"eth0\",\"Description\":\"\",\"MACAddress\":"
      "\"00:11:22:aa:bb:cc\",\"IPAddresses\":[\"192.168.0.10\","
      "\"2001:db8::1\"],\"DNSServers\":[\"192.168.0.1\"],\"Gateway\":\"\","
      "\"DHCPEnabled\":false,\"WiFi\":null},"
      "{\"Name\":\"wlp2s0\",\"Description\":\"\",\"MACAddress\":\"\","
      "\"IPAddresses\":[\"10.0.0.5\"],\"DNSServers\":null,\"Gateway\":\"\","
      "\"DHCPEnabled\":false,\"WiFi\":{\"SSID\":\"\",\"BSSID\":\"\","
      "\"Signal\":\"\",\"Channel\":\"\",\"Band\":\"\",\"RadioType\":\"\","
      "\"RxRate\":\"\",\"TxRate\":\"\",\"Auth\":\"\",\"Cipher\":\"\","
      "\"RSSI\":\"-61\"}}],"
      "\"DefaultGateway\":\"192.168.0.1\",\"DNSServers\":[\"192.168.0.1\"],"
      "\"PrimaryAdapter\":\"eth0\",\"ProxyEnabled\":false,"
      "\"ProxyServer\":\"\","
      "\"VPNs\":[{\"Product\":\"\",\"Interface\":\"tun0\",\"Type\":\"TUN\","
      "\"AssignedIP\":\"\",\"Gateway\":\"\",\"DNS\":null,"
      "\"SplitOrFull\":\"desconhecido\",\"Confidence\":\"média\","
      "\"Evidence\":[\"nome/descrição contém \\\"tun0\\\"\"]}],"
      "\"VPNDetected\":\"VPN/túnel (não identificado)\","
      "\"VPNInterface\":\"tun0\"}");
}

TEST(NetInfoJSON, EmptyListsAreNull) {
  EXPECT_EQ(toJSON(NetInfo{}, 0),
            "{\"Adapters\":null,\"DefaultGateway\":\"\",\"DNSServers\":null,"
            "\"PrimaryAdapter\":\"\",\"ProxyEnabled\":false,"
            "\"ProxyServer\":\"\",\"VPNs\":null,\"VPNDetected\":\"\","
            "\"VPNInterface\":\"\"}");
}

}  // namespace
}  // namespace corvane
