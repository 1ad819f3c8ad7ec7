#include <gtest/gtest.h>

#include <functional>

#include "report/formatter.h"
#include "report/sections.h"

namespace corvane {
namespace {

std::string render(const std::optional<MSPHealth>& m) {
  txtFormatter t;
  writeMSPHealthSection(t, m);
  return t.result();
}

MSPHealth gw(bool reachable, int rtt) {
  MSPHealth m;
  m.DefaultGateway = "192.168.0.1";
  m.GatewayReachable = reachable;
  m.GatewayRTTms = rtt;
  return m;
}

TEST(MSPSection, WrittenOnlyWithSomethingToSay) {
  struct Case {
    const char* name;
    std::optional<MSPHealth> rec;
    bool written;
  } cases[] = {
      {"absent", std::nullopt, false},
      {"empty record", MSPHealth{}, false},
      {"gateway fast", gw(true, 50), false},
      {"gateway slow", gw(true, 51), true},
      {"gateway silent", gw(false, 0), true},
      {"proxy without gateway",
       [] {
         MSPHealth m;
         m.ProxyConfigured = true;
         return m;
       }(),
       true},
      {"apipa alone",
       [] {
         MSPHealth m;
         m.APIPADetected = true;
         m.APIPAInterface = "eth0";
         return m;
       }(),
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(!render(c.rec).empty(), c.written) << c.name;
}

TEST(MSPSection, FullText) {
  MSPHealth m = gw(true, 87);
  m.ProxyConfigured = true;
  m.ProxyServer = "http://proxy:3128";
  m.APIPADetected = true;
  m.APIPAInterface = "eth1";
  m.Findings = {"um", "dois"};
  const std::string rule(70, '='), sub(68, '-');
  EXPECT_EQ(render(m), "\n" + rule + "\n  SAUDE DE REDE (PROXY / GATEWAY)\n" + rule +
                           "\n"
                           "\n  [ Proxy ]\n  " + sub +
                           "\n"
                           "  Proxy estático:              http://proxy:3128\n"
                           "\n  [ Gateway / LAN ]\n  " + sub +
                           "\n"
                           "  Gateway padrão:              192.168.0.1\n"
                           "  Alcance ao gateway:          responde (~87ms)\n"
                           "  APIPA (DHCP falhou):         SIM — interface eth1 com 169.254.x.x\n"
                           "\n  [ Achados ]\n  " + sub +
                           "\n"
                           "  • um\n"
                           "  • dois\n");
}

TEST(MSPSection, SilentGatewayWithoutProxyValue) {
  MSPHealth m = gw(false, 0);
  m.ProxyConfigured = true;  // flag without a value: sub-title only
  const std::string rule(70, '='), sub(68, '-');
  EXPECT_EQ(render(m), "\n" + rule + "\n  SAUDE DE REDE (PROXY / GATEWAY)\n" + rule +
                           "\n"
                           "\n  [ Proxy ]\n  " + sub +
                           "\n"
                           "\n  [ Gateway / LAN ]\n  " + sub +
                           "\n"
                           "  Gateway padrão:              192.168.0.1\n"
                           "  Alcance ao gateway:          não responde\n");
}

TEST(MSPSection, HowTheGatewayWasSeenAlive) {
  MSPHealth m = gw(true, 1);
  m.ProxyConfigured = true;
  m.ProxyServer = "http://proxy:3128";
  m.GatewayAnsweredBy = "ping";
  EXPECT_NE(render(m).find("  Alcance ao gateway:          responde ao ping (~1ms); portas TCP 53/80/443 filtradas\n"),
            std::string::npos)
      << render(m);
  m.GatewayAnsweredBy = "trafego";
  m.GatewayRTTms = 0;
  EXPECT_NE(render(m).find("  Alcance ao gateway:          encaminha o tráfego da internet; não respondeu a ping nem "
                           "às portas TCP 53/80/443\n"),
            std::string::npos)
      << render(m);
}

}  // namespace
}  // namespace corvane
