#include <gtest/gtest.h>

#include <string>

#include "model/connectivity.h"

namespace corvane {
namespace {

struct Case {
  const char* name;
  std::string got;
  std::string want;
};

ConnectivityInfo populatedConnectivity() {
  ConnectivityInfo c;
  c.CaptivePortal = CaptivePortalResult{true, "http://connectivitycheck.gstatic.com/generate_204", 302,
                                        "redirecionado para login (captive portal)"};
  c.HostsMods = {{"10.0.0.5", "intranet", "test"}, {"10.0.0.5", "portal", "test"}};
  DNSHijackResult d;
  d.Domain = "cloudflare-dns.com";
  d.IPsFromConfig = {"104.16.248.249"};
  // The public lookup failed: its list was never filled and must stay null.
  d.ConfigDNSServer = "192.168.1.1";
  d.Note = "resolução pública 1.1.1.1 falhou: timeout";
  d.IPsFromPublicTCP = {"104.16.248.249"};  // the TCP question still answered
  c.DNSHijack = d;
  return c;
}

TEST(ConnectivityModelJSON, KeysInFieldOrderWithNullForAbsentParts) {
  MTUResult mtu{"eth0", 9000, 1500, true, "Path MTU menor que interface — provável VPN/tunnel/PPPoE no caminho"};
  const Case cases[] = {
      {"populated connectivity", toJSON(populatedConnectivity(), 0),
       R"j({"CaptivePortal":{"Detected":true,"Endpoint":"http://connectivitycheck.gstatic.com/generate_204",)j"
       R"j("Status":302,"Note":"redirecionado para login (captive portal)"},)j"
       R"j("HostsMods":[{"IP":"10.0.0.5","Hostname":"intranet","Comment":"test"},)j"
       R"j({"IP":"10.0.0.5","Hostname":"portal","Comment":"test"}],)j"
       R"j("DNSHijack":{"Domain":"cloudflare-dns.com","IPsFromConfig":["104.16.248.249"],"IPsFromPublic":null,)j"
       R"j("Match":false,"ConfigDNSServer":"192.168.1.1","Note":"resolução pública 1.1.1.1 falhou: timeout",)j"
       R"j("IPsFromPublicTCP":["104.16.248.249"],"PublicTCPError":"","Intercepted":false}})j"},
      {"empty connectivity", toJSON(ConnectivityInfo{}, 0),
       R"j({"CaptivePortal":null,"HostsMods":null,"DNSHijack":null})j"},
      {"populated mtu", toJSON(mtu, 0),
       R"j({"Interface":"eth0","IfaceMTU":9000,"PathMTU":1500,"Probed":true,)j"
       R"j("Note":"Path MTU menor que interface — provável VPN/tunnel/PPPoE no caminho"})j"},
      {"mtu without interface", toJSON(MTUResult{"", -1, -1, false, ""}, 0),
       R"j({"Interface":"","IfaceMTU":-1,"PathMTU":-1,"Probed":false,"Note":""})j"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace corvane
