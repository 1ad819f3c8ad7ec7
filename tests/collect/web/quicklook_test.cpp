#include "collect/web/quicklook.h"

#include <gtest/gtest.h>

#include "collect/loopback_servers.h"

namespace corvane {
namespace {

TEST(QuickLookProxy, HostPortOfTheEnvironmentsProxy) {
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"http://ana:segredo@proxy.corp:3128", "proxy.corp:3128"},
      {"http://proxy.corp", "proxy.corp:80"},
      {"proxy.corp:8080", "proxy.corp:8080"},
      {"socks5://10.0.0.1", "10.0.0.1:1080"},
      {"http://[fd00::1]:3128/", "[fd00::1]:3128"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(proxyHostPort(c.url), c.want) << c.url;
}

QuickProbe probe(const char* check, bool tried, bool answered) {
  QuickProbe p;
  p.Check = check;
  p.Tried = tried;
  p.Answered = answered;
  if (tried && !answered) p.Failure = check == std::string("dns_public") ? "dns_timeout" : "tcp_timeout";
  return p;
}

// Only silence becomes a hint, and a silent gateway only when nothing past
// it answered either; a look that could ask nothing hints nothing.
TEST(QuickLookHints, OnlyMeasuredSilence) {
  QuickLookResult q;
  q.LinkUp = true;
  q.DNSSilent = true;
  q.DirectSilent = true;
  q.Probes = {probe("gateway", true, false), probe("dns_public", true, false)};
  net::PathHints h = pathHintsFrom(q);
  EXPECT_TRUE(h.dnsSilent && h.publicDNSSilent && h.directSilent && h.gatewaySilent);

  q.GatewayAnswers = true;  // the gateway spoke: only what lies past it is silent
  q.Probes[0] = probe("gateway", true, true);
  h = pathHintsFrom(q);
  EXPECT_TRUE(h.directSilent);
  EXPECT_FALSE(h.gatewaySilent);

  q.Probes[0] = probe("gateway", false, false);  // no gateway to ask
  q.GatewayAnswers = false;
  EXPECT_FALSE(pathHintsFrom(q).gatewaySilent);

  q.LinkUp = false;
  h = pathHintsFrom(q);
  EXPECT_FALSE(h.dnsSilent || h.publicDNSSilent || h.directSilent || h.gatewaySilent || h.webSilent);

  QuickLookResult web;
  web.LinkUp = true;
  web.WebSilent = true;
  EXPECT_TRUE(pathHintsFrom(web).webSilent);
  web.WebAnswers = true;  // some other page answered after all
  EXPECT_FALSE(pathHintsFrom(web).webSilent);
}

// The look's datagram: a relay that answers is UDP coming back; one that
// takes the request and stays silent makes datagrams a silent way (and a
// hint), whatever the rest of the look found.
TEST(QuickLookUDP, SilentRelayMarksDatagramsSilent) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "relay answers" : "relay silent");
    testing::UdpResponder relay([answers](const std::string& req, const sockaddr_storage&) -> std::optional<std::string> {
      if (!answers) return std::nullopt;
      return std::string("\x01\x01\x00\x00", 4) + req.substr(4, 16);
    });
    QuickLookOptions o;
    // Everything else asked of closed loopback ports: nothing leaves the host.
    o.dnsServers = {"127.0.0.1"};
    o.publicDNS = "127.0.0.1:9";
    o.addressTargets = {};
    o.nameTargets = {};
    o.webURL = "http://127.0.0.1:9/generate_204";
    o.tlsURL = "";
    o.ping = false;
    o.limit = std::chrono::milliseconds(600);
    o.udpTarget = "127.0.0.1:" + std::to_string(relay.port());
    QuickLookResult q = runQuickLook(true, o);
    EXPECT_EQ(q.UDPSilent, !answers);
    EXPECT_EQ(pathHintsFrom(q).udpSilent, !answers);
    ASSERT_FALSE(q.Probes.empty());
    EXPECT_EQ(q.Probes.back().Check, "udp");
    EXPECT_EQ(q.Probes.back().Answered, answers);
    EXPECT_EQ(relay.requests().size(), 1u);
    EXPECT_EQ(relay.requests().at(0).substr(0, 8), std::string("\x00\x01\x00\x00\x21\x12\xA4\x42", 8));
  }
}

}  // namespace
}  // namespace corvane
