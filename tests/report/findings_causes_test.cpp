#include <gtest/gtest.h>

#include "report/analysis.h"
#include "report/findings_rules.h"
#include "report/findings_test_util.h"

namespace corvane {
namespace {

using testutil::ids;
using IDs = std::vector<std::string>;

Finding finding(std::string id, std::string title) {
  Finding f;
  f.ID = std::move(id);
  f.Title = std::move(title);
  f.Severity = "CRITICO";
  f.Score = 90;
  f.Confidence = 95;
  return f;
}

DiagData withCause(const std::string& cause) {
  DiagData d;
  NetInfo n;
  n.DefaultGateway = "192.168.50.1";
  d.Net = n;
  QuickLookResult q;
  q.LinkUp = cause != "sem_link";
  q.Cause = cause;
  q.Proxy = "http://ana:***@proxy:3128";
  QuickProbe dns;
  dns.Check = "dns_configured";
  dns.Target = "192.168.50.1:53";
  dns.Tried = true;
  q.Probes = {dns};
  d.QuickLook = q;
  return d;
}

// What each cause folds, and what it must leave standing: a measured fault
// (a hijacked answer, an expiring certificate, a host fault) is never a
// consequence of a dead way.
TEST(RootCause, FoldsOnlyItsConsequences) {
  const std::vector<Finding> symptoms = {
      finding("DNS_RESOLVER_FAIL", "DNS não resolve microsoft.com"),
      finding("DNS_RESOLVER_FAIL", "DNS não resolve outlook.office365.com"),
      finding("TEAMS_STUN_BLOCKED", "UDP 3478 bloqueado"),
      finding("MAIL_SMTP_BLOCKED", "SMTP M365 inalcançável"),
      finding("PORT_443_BLOCKED", "Porta 443 bloqueada"),
      finding("DNS_HIJACK", "DNS hijack suspeito"),
      finding("MAIL_CERT_EXPIRING", "Certificado de e-mail expira"),
      finding("DISK_FULL", "Disco cheio"),
  };
  struct Case {
    const char* cause;
    const char* id;  // the cause's finding; "" = none added
    IDs kept;        // what stands beside it, in order
    size_t folded;
  };
  const Case cases[] = {
      {"dns_mudo", "CAUSE_DNS_SILENT", {"DNS_HIJACK", "MAIL_CERT_EXPIRING", "DISK_FULL"}, 5},
      {"internet_muda", "CAUSE_INTERNET_SILENT", {"DNS_HIJACK", "MAIL_CERT_EXPIRING", "DISK_FULL"}, 5},
      {"gateway_mudo", "CAUSE_GATEWAY_SILENT", {"DNS_HIJACK", "MAIL_CERT_EXPIRING", "DISK_FULL"}, 5},
      {"sem_link", "CAUSE_NO_LINK", {"DNS_HIJACK", "MAIL_CERT_EXPIRING", "DISK_FULL"}, 5},
      // Only the direct ways are the proxy's consequences: names still fail
      // on their own account.
      {"so_proxy",
       "CAUSE_PROXY_ONLY",
       {"DNS_RESOLVER_FAIL", "DNS_RESOLVER_FAIL", "DNS_HIJACK", "MAIL_CERT_EXPIRING", "DISK_FULL"},
       3},
      // Only web ports lead out: the relay and mail ports are its doing; a
      // port 443 that failed, and the names, are not.
      {"so_web",
       "CAUSE_WEB_PORTS_ONLY",
       {"DNS_RESOLVER_FAIL", "DNS_RESOLVER_FAIL", "PORT_443_BLOCKED", "DNS_HIJACK", "MAIL_CERT_EXPIRING", "DISK_FULL"},
       2},
      // A broken proxy explains the web, not the direct probes: nothing folds.
      {"proxy_recusa",
       "CAUSE_PROXY_AUTH",
       {"DNS_RESOLVER_FAIL", "DNS_RESOLVER_FAIL", "TEAMS_STUN_BLOCKED", "MAIL_SMTP_BLOCKED", "PORT_443_BLOCKED",
        "DNS_HIJACK", "MAIL_CERT_EXPIRING", "DISK_FULL"},
       0},
      // A re-signing middlebox explains distrust, not silence.
      {"inspecao_tls",
       "CAUSE_TLS_INSPECTION",
       {"DNS_RESOLVER_FAIL", "DNS_RESOLVER_FAIL", "TEAMS_STUN_BLOCKED", "MAIL_SMTP_BLOCKED", "PORT_443_BLOCKED",
        "DNS_HIJACK", "MAIL_CERT_EXPIRING", "DISK_FULL"},
       0},
      {"", "", {}, 0},
      {"captive_portal", "", {}, 0},  // the portal has its own finding
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    std::vector<Finding> out = symptoms;
    findings::applyRootCause(withCause(c.cause), out);
    if (!*c.id) {
      EXPECT_EQ(ids(out), ids(symptoms));
      continue;
    }
    IDs want = c.kept;
    want.push_back(c.id);
    EXPECT_EQ(ids(out), want);
    const Finding& cause = out.back();
    EXPECT_TRUE(cause.HasTensionFirst());
    EXPECT_FALSE(cause.NextAction.empty());
    if (c.folded == 0) {
      EXPECT_EQ(cause.Detail, "");
    } else {
      EXPECT_EQ(cause.Detail.rfind("Consequências (" + std::to_string(c.folded) + "): ", 0), 0u) << cause.Detail;
      EXPECT_NE(cause.Mechanism.find(cause.Detail), std::string::npos);
    }
  }
}

TEST(RootCause, TLSInspectionFoldsTheDistrustItCauses) {
  std::vector<Finding> out = {finding("TLS_CERT_NOT_TRUSTED", "Cadeia de certificado não confiável"),
                              finding("MAIL_TLS_FAIL", "TLS do IMAP falhou"),
                              finding("TLS_CERT_EXPIRED", "Certificado expirado")};
  findings::applyRootCause(withCause("inspecao_tls"), out);
  EXPECT_EQ(ids(out), (IDs{"TLS_CERT_EXPIRED", "CAUSE_TLS_INSPECTION"}));
  EXPECT_EQ(out.back().Detail, "Consequências (2): Cadeia de certificado não confiável; TLS do IMAP falhou");
}

// Behind a firewall that lets only the web out, a port 443 that failed is
// a fault of its own; the closed ports are the rule's consequences, named
// in its title.
TEST(RootCause, WebPortsOnlyFoldsTheClosedPortsOnly) {
  DiagData d = withCause("so_web");
  auto tcp = [](const char* target, bool connected) {
    QuickProbe p;
    p.Check = "tcp_address";
    p.Target = target;
    p.Tried = true;
    p.Answered = connected;
    p.Detail = connected ? "conectou" : "dial tcp: i/o timeout";
    p.Failure = connected ? "" : "tcp_timeout";
    return p;
  };
  d.QuickLook->Probes = {tcp("1.1.1.1:443", true), tcp("8.8.8.8:53", false), tcp("smtp.office365.com:587", false)};
  std::vector<Finding> out = {finding("TCP_M365_BLOCKED", "Porta TCP M365 bloqueada: outlook.office365.com:993"),
                              finding("TCP_M365_BLOCKED", "Porta TCP M365 bloqueada: outlook.office365.com:443"),
                              finding("MAIL_IMAP_BLOCKED", "IMAP M365 inalcançável")};
  findings::applyRootCause(d, out);
  EXPECT_EQ(ids(out), (IDs{"TCP_M365_BLOCKED", "CAUSE_WEB_PORTS_ONLY"}));
  EXPECT_EQ(out.front().Title, "Porta TCP M365 bloqueada: outlook.office365.com:443");
  EXPECT_EQ(out.back().Title,
            "Firewall libera só portas web (80/443): demais portas bloqueadas (8.8.8.8:53, smtp.office365.com:587)");
  EXPECT_EQ(out.back().Severity, "AVISO");
  EXPECT_EQ(out.back().Detail,
            "Consequências (2): Porta TCP M365 bloqueada: outlook.office365.com:993; IMAP M365 inalcançável");
}

// The whole ranking: one DNS cause instead of three copies of one symptom,
// first in the Top 3, naming the domains it took down.
TEST(RootCause, DNSCauseLeadsTheTop3) {
  DiagData d = withCause("dns_mudo");
  for (const char* name : {"microsoft.com", "outlook.office365.com", "google.com"}) {
    DnsResult r;
    r.Domain = name;
    r.Attempts = 5;
    r.Fails = 5;
    r.FailureClass = "dns_timeout";
    d.DNS.push_back(r);
  }
  std::vector<Finding> top = Top3(d);
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(top[0].ID, "CAUSE_DNS_SILENT");
  EXPECT_EQ(top[0].Title, "Servidores DNS não respondem (192.168.50.1:53) — a internet por endereço funciona");
  for (const auto& f : top) EXPECT_NE(f.ID, "DNS_RESOLVER_FAIL");
  for (const char* name : {"microsoft.com", "outlook.office365.com", "google.com"})
    EXPECT_NE(top[0].Detail.find(name), std::string::npos) << top[0].Detail;
}

}  // namespace
}  // namespace corvane
