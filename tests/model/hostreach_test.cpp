#include <gtest/gtest.h>

#include <string>

#include "model/hostreach.h"

namespace corvane {
namespace {

struct Case {
  const char* name;
  std::string got;
  std::string want;
};

TEST(HostReachModelJSON, TaggedKeysOmitEmptyAndNullLists) {
  PortCheckResult pc;
  pc.Host = "intranet";
  pc.Resolved = "10.1.2.3";
  pc.Results = {{443, "HTTPS", true, 12, ""}, {3478, "TCP/3478", false, 1000, "i/o timeout"}};
  pc.DurationMs = 1004;

  HostReachResult hr;
  hr.Target = "https://intranet:3478/x?y=1";
  hr.Host = "intranet";
  hr.Port = 3478;
  hr.ResolvedIP = "10.1.2.3";
  hr.PingOK = true;
  hr.PingRTTms = 3;
  hr.PortResults = {{3478, "TCP/3478", true, 4, ""}};
  hr.AnyPortOpen = true;
  hr.Summary = "Host intranet (10.1.2.3): alcançável — porta 3478 aberta";

  HostReachResult blank;
  blank.Error = "alvo vazio";
  blank.Summary = "Nenhum host informado.";

  const Case cases[] = {
      {"populated port check", toJSON(pc, 0),
       R"({"host":"intranet","resolved":"10.1.2.3","results":[)"
       R"({"port":443,"service":"HTTPS","open":true,"rtt_ms":12},)"
       R"({"port":3478,"service":"TCP/3478","open":false,"rtt_ms":1000,"error":"i/o timeout"}],)"
       R"("duration_ms":1004})"},
      {"blank port check", toJSON(PortCheckResult{"  ", "", {}, 0, "host vazio"}, 0),
       R"({"host":"  ","results":null,"duration_ms":0,"error":"host vazio"})"},
      {"populated host reach", toJSON(hr, 0),
       R"({"target":"https://intranet:3478/x?y=1","host":"intranet","port":3478,"resolved_ip":"10.1.2.3",)"
       R"("ping_ok":true,"ping_rtt_ms":3,"port_results":[{"port":3478,"service":"TCP/3478","open":true,"rtt_ms":4}],)"
       R"("any_port_open":true,"via_vpn":false,)"
       R"("summary":"Host intranet (10.1.2.3): alcançável — porta 3478 aberta"})"},
      {"blank host reach", toJSON(blank, 0),
       R"({"target":"","host":"","port":0,"resolved_ip":"","ping_ok":false,"ping_rtt_ms":0,)"
       R"("port_results":null,"any_port_open":false,"via_vpn":false,)"
       R"("summary":"Nenhum host informado.","error":"alvo vazio"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(HostReachModelJSON, RouteFieldsAppearOnlyWhenSet) {
  HostReachResult hr;
  hr.DNSError = "no such host";
  hr.EgressIface = "tun0";
  hr.EgressGateway = "10.8.0.1";
  hr.ViaVPN = true;
  hr.VPNProduct = "OpenVPN";
  hr.RouteNote = "rota via túnel";
  EXPECT_EQ(toJSON(hr, 0),
            R"({"target":"","host":"","port":0,"resolved_ip":"","dns_error":"no such host",)"
            R"("ping_ok":false,"ping_rtt_ms":0,"port_results":null,"any_port_open":false,)"
            R"("egress_iface":"tun0","egress_gateway":"10.8.0.1","via_vpn":true,"vpn_product":"OpenVPN",)"
            R"("route_note":"rota via túnel","summary":""})");
}

}  // namespace
}  // namespace corvane
