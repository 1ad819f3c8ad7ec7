#include <gtest/gtest.h>

#include "model/ipv6.h"

namespace corvane {
namespace {

TEST(IPv6ModelJSON, EmptyResultOmitsAddressesTargetsAndError) {
  EXPECT_EQ(toJSON(IPv6Result{}, 0),
            R"({"has_ipv6_address":false,"aaaa_resolves":false,"tcpv6_reachable":false,"duration_ms":0})");
}

TEST(IPv6ModelJSON, PopulatedResultWritesTargetsInOrder) {
  IPv6TargetTest connected;
  connected.Hostname = "ipv6.google.com";
  connected.AAAAResolved = true;
  connected.AAAAAddress = "2001:db8::1";
  connected.TCPv6Connected = true;
  connected.TCPv6Port = 443;
  connected.TCPv6RTTms = 25;
  IPv6TargetTest dialFailed;
  dialFailed.Hostname = "outlook.office365.com";
  dialFailed.AAAAResolved = true;
  dialFailed.AAAAAddress = "2001:db8::2";
  dialFailed.TCPv6Port = 443;
  dialFailed.TCPv6RTTms = 3000;
  dialFailed.Error = "TCPv6 dial failed: network is unreachable";
  IPv6TargetTest noAAAA;  // no address: aaaa_address is left out
  noAAAA.Hostname = "www.cloudflare.com";
  noAAAA.TCPv6Port = 443;
  noAAAA.Error = "AAAA lookup failed";

  IPv6Result r;
  r.HasIPv6Address = true;
  r.IPv6Addresses = {"fd00::5"};
  r.AAAAResolves = true;
  r.TCPv6Reachable = true;
  r.Targets = {connected, dialFailed, noAAAA};
  r.DurationMs = 3010;
  EXPECT_EQ(toJSON(r, 0),
            R"({"has_ipv6_address":true,"ipv6_addresses":["fd00::5"],"aaaa_resolves":true,"tcpv6_reachable":true,)"
            R"("targets":[)"
            R"({"hostname":"ipv6.google.com","aaaa_resolved":true,"aaaa_address":"2001:db8::1",)"
            R"("tcpv6_connected":true,"tcpv6_port":443,"tcpv6_rtt_ms":25},)"
            R"({"hostname":"outlook.office365.com","aaaa_resolved":true,"aaaa_address":"2001:db8::2",)"
            R"("tcpv6_connected":false,"tcpv6_port":443,"tcpv6_rtt_ms":3000,)"
            R"("error":"TCPv6 dial failed: network is unreachable"},)"
            R"({"hostname":"www.cloudflare.com","aaaa_resolved":false,"tcpv6_connected":false,)"
            R"("tcpv6_port":443,"tcpv6_rtt_ms":0,"error":"AAAA lookup failed"}],)"
            R"("duration_ms":3010})");
}

}  // namespace
}  // namespace corvane
