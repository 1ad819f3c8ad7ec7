#include <gtest/gtest.h>

#include "model/quicklook.h"

namespace corvane {
namespace {

// The layer that fails first names the cause; a refusal is a peer
// speaking, never silence.
TEST(QuickLookCause, FirstBrokenLayer) {
  struct Case {
    const char* name;
    void (*set)(QuickLookResult&);
    const char* want;
  };
  const Case cases[] = {
      {"healthy",
       [](QuickLookResult& q) {
         q.LinkUp = q.GatewayAnswers = q.DNSAnswers = q.PublicDNSAnswers = q.DirectAnswers = q.NamesConnect =
             q.WebAnswers = true;
       },
       ""},
      {"no link", [](QuickLookResult& q) { q.LinkUp = false; }, "sem_link"},
      {"gateway and beyond silent", [](QuickLookResult& q) { q.LinkUp = q.DirectSilent = q.DNSSilent = true; },
       "gateway_mudo"},
      {"gateway answers, beyond silent",
       [](QuickLookResult& q) { q.LinkUp = q.GatewayAnswers = q.DirectSilent = q.DNSAnswers = true; },
       "internet_muda"},
      {"beyond refuses: not silence", [](QuickLookResult& q) { q.LinkUp = q.GatewayAnswers = true; }, ""},
      {"resolvers silent, addresses answer",
       [](QuickLookResult& q) { q.LinkUp = q.GatewayAnswers = q.DNSSilent = q.DirectAnswers = true; }, "dns_mudo"},
      {"resolvers silent but names connect (hosts file)",
       [](QuickLookResult& q) {
         q.LinkUp = q.GatewayAnswers = q.DNSSilent = q.DirectAnswers = q.NamesConnect = true;
       },
       ""},
      {"certificates re-signed on the path",
       [](QuickLookResult& q) {
         q.LinkUp = q.GatewayAnswers = q.DNSAnswers = q.DirectAnswers = q.NamesConnect = q.WebAnswers = true;
         q.TLSInspected = true;
       },
       "inspecao_tls"},
      {"only web ports lead out",
       [](QuickLookResult& q) {
         q.LinkUp = q.GatewayAnswers = q.DNSAnswers = q.DirectAnswers = q.NamesConnect = q.WebAnswers = true;
         q.WebPortsOnly = true;
       },
       "so_web"},
      {"re-signed certificates tell more than closed ports",
       [](QuickLookResult& q) {
         q.LinkUp = q.GatewayAnswers = q.DNSAnswers = q.DirectAnswers = q.NamesConnect = q.WebAnswers = true;
         q.WebPortsOnly = q.TLSInspected = true;
       },
       "inspecao_tls"},
      {"captive portal",
       [](QuickLookResult& q) { q.LinkUp = q.GatewayAnswers = q.CaptivePortal = q.WebAnswers = true; },
       "captive_portal"},
      {"proxy down",
       [](QuickLookResult& q) {
         q.LinkUp = true;
         q.Proxy = "proxy:3128";
       },
       "proxy_inacessivel"},
      {"proxy 407",
       [](QuickLookResult& q) {
         q.LinkUp = q.ProxyAnswers = q.ProxyRefuses = true;
         q.Proxy = "proxy:3128";
       },
       "proxy_recusa"},
      {"only the proxy leads out",
       [](QuickLookResult& q) {
         q.LinkUp = q.ProxyAnswers = q.WebAnswers = q.DirectSilent = q.GatewayAnswers = true;
         q.Proxy = "proxy:3128";
       },
       "so_proxy"},
      {"proxy and direct both work",
       [](QuickLookResult& q) {
         q.LinkUp = q.ProxyAnswers = q.WebAnswers = q.DirectAnswers = q.GatewayAnswers = q.DNSAnswers = true;
         q.Proxy = "proxy:3128";
       },
       ""},
  };
  for (const auto& c : cases) {
    QuickLookResult q;
    c.set(q);
    EXPECT_EQ(quickLookCause(q), c.want) << c.name;
    if (*c.want) {
      EXPECT_FALSE(quickLookCauseText(c.want).empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace corvane
