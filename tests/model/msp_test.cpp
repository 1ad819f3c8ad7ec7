#include <gtest/gtest.h>

#include "model/msp.h"

namespace corvane {
namespace {

TEST(MSPHealthJSON, PopulatedWritesEveryKey) {
  MSPHealth m;
  m.ProxyConfigured = true;
  m.ProxyServer = "http://proxy:3128";
  m.ProxyAutoURL = "http://wpad/wpad.dat";
  m.ProxyAutoDetect = true;
  m.ProxyNotes = {"nota"};
  m.DefaultGateway = "192.168.0.1";
  m.GatewayReachable = true;
  m.GatewayRTTms = 51;
  m.APIPADetected = true;
  m.APIPAInterface = "eth1";
  m.Findings = {"Gateway responde mas com latência alta (~51ms)"};
  EXPECT_EQ(toJSON(m, 0),
            "{\"proxy_configured\":true,"
            "\"proxy_server\":\"http://proxy:3128\","
            "\"proxy_auto_url\":\"http://wpad/wpad.dat\","
            "\"proxy_auto_detect\":true,\"proxy_notes\":[\"nota\"],"
            "\"default_gateway\":\"192.168.0.1\","
            "\"gateway_reachable\":true,\"gateway_rtt_ms\":51,"
            "\"apipa_detected\":true,\"apipa_interface\":\"eth1\","
            "\"findings\":[\"Gateway responde mas com latência alta "
            "(~51ms)\"]}");
}

// Keys marked omit-when-empty disappear; the plain bools and the RTT stay.
TEST(MSPHealthJSON, EmptyOmitsOptionalKeys) {
  EXPECT_EQ(toJSON(MSPHealth{}, 0),
            "{\"proxy_configured\":false,\"proxy_auto_detect\":false,"
            "\"gateway_reachable\":false,\"gateway_rtt_ms\":0,"
            "\"apipa_detected\":false}");
}

}  // namespace
}  // namespace corvane
