#include "model/net.h"

namespace corvane {

void writeValue(json::Writer& w, const WiFiDetail& v) {
  w.beginObject();
  w.field("SSID", v.SSID);
  w.field("BSSID", v.BSSID);
  w.field("Signal", v.Signal);
  w.field("Channel", v.Channel);
  w.field("Band", v.Band);
  w.field("RadioType", v.RadioType);
  w.field("RxRate", v.RxRate);
  w.field("TxRate", v.TxRate);
  w.field("Auth", v.Auth);
  w.field("Cipher", v.Cipher);
  w.field("RSSI", v.RSSI);
  w.endObject();
}

void writeValue(json::Writer& w, const Adapter& v) {
  w.beginObject();
  w.field("Name", v.Name);
  w.field("Description", v.Description);
  w.field("MACAddress", v.MACAddress);
  w.field("IPAddresses", v.IPAddresses);
  w.field("DNSServers", v.DNSServers);
  w.field("Gateway", v.Gateway);
  w.field("DHCPEnabled", v.DHCPEnabled);
  w.field("WiFi", v.WiFi);
  w.endObject();
}

void writeValue(json::Writer& w, const VPNInfo& v) {
  w.beginObject();
  w.field("Product", v.Product);
  w.field("Interface", v.Interface);
  w.field("Type", v.Type);
  w.field("AssignedIP", v.AssignedIP);
  w.field("Gateway", v.Gateway);
  w.field("DNS", v.DNS);
  w.field("SplitOrFull", v.SplitOrFull);
  w.field("Confidence", v.Confidence);
  w.field("Evidence", v.Evidence);
  w.endObject();
}

void writeValue(json::Writer& w, const NetInfo& v) {
  w.beginObject();
  w.field("Adapters", v.Adapters);
  w.field("DefaultGateway", v.DefaultGateway);
  w.field("DNSServers", v.DNSServers);
  w.field("PrimaryAdapter", v.PrimaryAdapter);
  w.field("ProxyEnabled", v.ProxyEnabled);
  w.field("ProxyServer", v.ProxyServer);
  w.field("VPNs", v.VPNs);
  w.field("VPNDetected", v.VPNDetected);
  w.field("VPNInterface", v.VPNInterface);
  w.fieldOmitEmpty("IPv6Only", v.IPv6Only);
  w.fieldOmitEmpty("DNSStub", v.DNSStub);
  w.endObject();
}

}  // namespace corvane
