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

// A gateway that filters its own TCP ports is still alive when it answers
// the run's ping or forwards its traffic; a gateway nothing showed alive
// stays "NÃO responde".
TEST(MSPGatewayCredit, PingAndForwardedTrafficCount) {
  PingResult gwPing;
  gwPing.Target = "192.168.0.1";
  gwPing.Sent = 20;
  gwPing.Recv = 20;
  gwPing.AvgMs = 0.6;
  PingResult gwLost = gwPing;
  gwLost.Recv = 0;
  PingResult outside = gwPing;
  outside.Target = "8.8.8.8";
  outside.AvgMs = 12;
  TcpResult open;
  open.Success = true;
  TcpResult closed;
  struct Case {
    const char* name;
    std::vector<PingResult> pings;
    std::vector<TcpResult> tcp;
    bool reachable;
    const char* by;
    int rtt;
  } cases[] = {
      {"gateway answered ping", {gwPing}, {}, true, "ping", 1},
      {"ping lost, 8.8.8.8 answered", {gwLost, outside}, {}, true, "trafego", 0},
      {"a TCP connection went out", {gwLost}, {closed, open}, true, "trafego", 0},
      {"nothing answered", {gwLost}, {closed}, false, "", 0},
      {"nothing ran", {}, {}, false, "", 0},
  };
  for (const auto& c : cases) {
    MSPHealth m;
    m.DefaultGateway = "192.168.0.1";
    buildMSPFindings(m);
    ASSERT_EQ(m.Findings.size(), 1u);
    creditGatewayAnswers(m, c.pings, c.tcp);
    EXPECT_EQ(m.GatewayReachable, c.reachable) << c.name;
    EXPECT_EQ(m.GatewayAnsweredBy, c.by) << c.name;
    EXPECT_EQ(m.GatewayRTTms, c.rtt) << c.name;
    EXPECT_EQ(m.Findings.size(), c.reachable ? 0u : 1u) << c.name;
  }
  // A TCP answer of its own is kept as it was.
  MSPHealth tcpAnswered;
  tcpAnswered.DefaultGateway = "192.168.0.1";
  tcpAnswered.GatewayReachable = true;
  tcpAnswered.GatewayAnsweredBy = "tcp";
  tcpAnswered.GatewayRTTms = 3;
  creditGatewayAnswers(tcpAnswered, {gwPing}, {});
  EXPECT_EQ(tcpAnswered.GatewayAnsweredBy, "tcp");
  EXPECT_EQ(tcpAnswered.GatewayRTTms, 3);
  EXPECT_NE(toJSON(tcpAnswered, 0).find("\"gateway_answered_by\":\"tcp\""), std::string::npos);
}

}  // namespace
}  // namespace corvane
