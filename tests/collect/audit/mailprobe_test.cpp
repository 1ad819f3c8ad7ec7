#include "collect/audit/mailprobe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "base/text.h"
#include "build_config.h"
#include "report/formatter.h"
#include "report/sections.h"
#include "support/openssl_server.h"
#include "support/test_tls.h"

namespace corvane {
namespace {

using testing::Peer;
using testing::TCPServer;
using testing::TestCA;

// Shared certificate material: a trusted leaf for localhost and a
// self-signed one the probe must refuse.
struct MailCerts {
  TestCA ca;
  testing::KeyCert good = ca.issue({"localhost", "127.0.0.1"}, 400);
  testing::KeyCert untrusted = ca.issue({"localhost"}, 400, true);
  SSL_CTX* goodCtx = testing::serverContext(good.certFile, good.keyFile);
  SSL_CTX* badCtx = testing::serverContext(untrusted.certFile, untrusted.keyFile);
  ~MailCerts() {
    SSL_CTX_free(goodCtx);
    SSL_CTX_free(badCtx);
  }
};

MailProbeConfig configFor(const MailCerts& c, std::set<int> implicitPorts = {}) {
  MailProbeConfig cfg;
  cfg.caFile = c.ca.caFile();
  cfg.implicitPorts = std::move(implicitPorts);
  cfg.step = 1s;
  return cfg;
}

// Records the commands the server received.
struct Log {
  std::mutex mu;
  std::vector<std::string> lines;
  void add(const std::string& s) {
    std::lock_guard<std::mutex> lk(mu);
    lines.push_back(s);
  }
};

// SMTP with a configurable EHLO reply and STARTTLS answer ("" = do not
// expect the command).
TCPServer::Handler smtpServer(Log& log, std::string greeting, std::string ehloReply, std::string starttlsReply) {
  return [&log, greeting, ehloReply, starttlsReply](Peer& p) {
    p.send(greeting);
    std::string line;
    if (!p.readLine(line)) return;
    log.add(line);
    p.send(ehloReply);
    if (!p.readLine(line)) return;
    log.add(line);
    p.send(starttlsReply);
    if (startsWith(starttlsReply, "220")) p.startTLS();
  };
}

TEST(MailProbeSMTP, StartTLSVariants) {
  MailCerts certs;
  struct Case {
    const char* name;
    std::string greeting, ehlo, starttls;
    bool advertised, accepted;
    std::vector<std::string> caps;
  } cases[] = {
      {"advertised and accepted", "220 mx.exemplo ESMTP\r\n", "250-mx.exemplo\r\n250-STARTTLS\r\n250 SIZE 1000\r\n",
       "220 2.0.0 Ready to start TLS\r\n", true, true,
       {"250-mx.exemplo", "250-STARTTLS", "250 SIZE 1000"}},
      {"advertised, refused with 454", "220 mx.exemplo ESMTP\r\n", "250-mx.exemplo\r\n250 starttls\r\n",
       "454 4.7.0 TLS not available\r\n", true, false,
       {"250-mx.exemplo", "250 starttls"}},
      {"not advertised", "220 mx.exemplo ESMTP\r\n", "250-mx.exemplo\r\n250 AUTH LOGIN\r\n", "", false, false,
       {"250-mx.exemplo", "250 AUTH LOGIN"}},
      {"error reply only: read until the deadline", "220 mx.exemplo ESMTP\r\n", "502 5.5.2 not here\r\n", "", false,
       false, {"502 5.5.2 not here"}},
  };
  for (const auto& c : cases) {
    Log log;
    TCPServer srv(smtpServer(log, c.greeting, c.ehlo, c.starttls), certs.goodCtx);
    MailProbeResult r = RunMailProbe(" localhost ", srv.port(), "smtp", configFor(certs));
    EXPECT_EQ(r.Host, " localhost ") << c.name;
    EXPECT_EQ(r.Protocol, "SMTP");
    EXPECT_TRUE(r.Reachable) << c.name << r.Error;
    EXPECT_FALSE(r.ImplicitTLS);
    EXPECT_EQ(r.Banner, "220 mx.exemplo ESMTP");
    EXPECT_EQ(r.Capabilities, c.caps) << c.name;
    EXPECT_EQ(r.STARTTLS, c.accepted) << c.name;
    EXPECT_EQ(r.TLSHandshake, c.accepted) << c.name;
    EXPECT_EQ(r.Error, "");
    if (c.accepted) {
      EXPECT_EQ(r.TLSVersion, "TLS 1.3");
      EXPECT_EQ(r.CertSubject, "CN=localhost,O=Corvane Test");
      EXPECT_EQ(r.CertIssuer, "CN=Corvane Test Root,O=Corvane Test");
      EXPECT_EQ(r.CertExpiry.size(), 20u);
      EXPECT_GE(r.DaysToExpiry, 399);
    } else {
      EXPECT_EQ(r.TLSVersion, "");
      EXPECT_EQ(r.CertSubject, "");
    }
    std::lock_guard<std::mutex> lk(log.mu);
    ASSERT_FALSE(log.lines.empty()) << c.name;
    EXPECT_EQ(log.lines[0], std::string("EHLO ") + build::kEhloDomain);
    if (c.advertised) {
      ASSERT_EQ(log.lines.size(), 2u) << c.name;
      EXPECT_EQ(log.lines[1], "STARTTLS");
    }
  }
}

TEST(MailProbeIMAP, StartTLSAccepted) {
  MailCerts certs;
  Log log;
  TCPServer srv(
      [&log](Peer& p) {
        p.send("* OK IMAP4rev1 ready\r\n");
        std::string line;
        if (!p.readLine(line)) return;
        log.add(line);
        p.send("* CAPABILITY IMAP4rev1 StartTLS LOGINDISABLED\r\nA001 OK CAPABILITY completed\r\n");
        if (!p.readLine(line)) return;
        log.add(line);
        p.send("A002 OK Begin TLS negotiation now\r\n");
        p.startTLS();
      },
      certs.goodCtx);
  MailProbeResult r = RunMailProbe("localhost", srv.port(), "imap", configFor(certs));
  EXPECT_EQ(r.Banner, "* OK IMAP4rev1 ready");
  EXPECT_EQ(r.Capabilities,
            (std::vector<std::string>{"* CAPABILITY IMAP4rev1 StartTLS LOGINDISABLED", "A001 OK CAPABILITY completed"}));
  EXPECT_TRUE(r.STARTTLS);
  EXPECT_TRUE(r.TLSHandshake);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"A001 CAPABILITY", "A002 STARTTLS"}));
}

TEST(MailProbePOP3, StlsAcceptedAndDotNotRecorded) {
  MailCerts certs;
  Log log;
  TCPServer srv(
      [&log](Peer& p) {
        p.send("+OK POP3 ready\r\n");
        std::string line;
        if (!p.readLine(line)) return;
        log.add(line);
        p.send("+OK Capability list follows\r\nUSER\r\nstls\r\n.\r\n");
        if (!p.readLine(line)) return;
        log.add(line);
        p.send("+OK Begin TLS\r\n");
        p.startTLS();
      },
      certs.goodCtx);
  MailProbeResult r = RunMailProbe("localhost", srv.port(), "POP3", configFor(certs));
  EXPECT_EQ(r.Capabilities, (std::vector<std::string>{"+OK Capability list follows", "USER", "stls"}));
  EXPECT_TRUE(r.STARTTLS);
  EXPECT_TRUE(r.TLSHandshake);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"CAPA", "STLS"}));
}

// An untrusted certificate is told the same way on the submission port
// (after STARTTLS) as on the implicit-TLS ports: reachable, no verified
// handshake, the certificate error shown.
TEST(MailProbeSTARTTLS, UntrustedCertificateIsReachableWithItsError) {
  MailCerts certs;
  Log log;
  TCPServer srv(smtpServer(log, "220 hi\r\n", "250 STARTTLS\r\n", "220 go\r\n"), certs.badCtx);
  MailProbeResult smtp = RunMailProbe("localhost", srv.port(), "SMTP", configFor(certs));
  TCPServer bad([](Peer&) {}, certs.badCtx, true);
  MailProbeResult imaps = RunMailProbe("localhost", bad.port(), "IMAP", configFor(certs, {bad.port()}));
  MailProbeResult pop3s = RunMailProbe("localhost", bad.port(), "POP3", configFor(certs, {bad.port()}));
  for (const MailProbeResult* r : {&smtp, &imaps, &pop3s}) {
    EXPECT_TRUE(r->Reachable) << r->Protocol;
    EXPECT_FALSE(r->TLSHandshake) << r->Protocol;
    EXPECT_TRUE(startsWith(r->Error, "TLS handshake failed: ")) << r->Protocol << ": " << r->Error;
    EXPECT_EQ(r->Error, smtp.Error) << r->Protocol;
  }
  EXPECT_TRUE(smtp.STARTTLS);

  txtFormatter f;
  writeMailProbeSection(f, MailProbeBundle{{smtp, imaps}, 5});
  std::string text = f.result();
  EXPECT_EQ(text.find("Inalcançável"), std::string::npos) << text;
  size_t shown = 0;
  for (size_t at = text.find(smtp.Error); at != std::string::npos; at = text.find(smtp.Error, at + 1)) ++shown;
  EXPECT_EQ(shown, 2u) << text;
}

TEST(MailProbeBanner, GreetingShapes) {
  MailCerts certs;
  std::string big(250, 'x');
  struct Case {
    const char* name;
    std::string greeting;
    std::string want;
  } cases[] = {
      {"after blank lines", "\r\n  \r\n\r\n220 late hello\r\n", "220 late hello"},
      {"250 bytes", big + "\r\n", std::string(197, 'x') + "..."},
      {"exactly 200 bytes", std::string(200, 'y') + "\r\n", std::string(200, 'y')},
      {"five blank lines", "\r\n\r\n\r\n\r\n\r\n220 too late\r\n", ""},
      {"no newline, then silence", "220 partial", "220 partial"},
      {"1 MB without newline", std::string(1 << 20, 'z'), std::string(197, 'z') + "..."},
  };
  for (const auto& c : cases) {
    TCPServer srv([g = c.greeting](Peer& p) {
      p.send(g);
      std::string line;
      p.readLine(line);  // then close
    });
    auto t0 = std::chrono::steady_clock::now();
    MailProbeResult r = RunMailProbe("127.0.0.1", srv.port(), "OTHER", configFor(certs));
    EXPECT_TRUE(r.Reachable) << c.name;
    EXPECT_EQ(r.Banner, c.want) << c.name;
    EXPECT_TRUE(r.Capabilities.empty()) << c.name;  // unknown protocol stops after the banner
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << c.name;
  }
}

TEST(MailProbeFailures, BoundedAndRecorded) {
  MailCerts certs;
  // Never speaks: the greeting and the capability exchange each end at the step limit.
  TCPServer silent([](Peer& p) {
    while (!p.readRaw(4096).empty()) {
    }
  });
  auto t0 = std::chrono::steady_clock::now();
  MailProbeResult r = RunMailProbe("127.0.0.1", silent.port(), "IMAP", configFor(certs));
  EXPECT_TRUE(r.Reachable);
  EXPECT_EQ(r.Banner, "");
  EXPECT_FALSE(r.STARTTLS);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s);

  int closed = testing::freeLoopbackPort();
  r = RunMailProbe("127.0.0.1", closed, "SMTP", configFor(certs));
  EXPECT_FALSE(r.Reachable);
  EXPECT_EQ(r.Error, "TCP dial failed: connection refused");

  r = RunMailProbe("127.0.0.1", closed, "IMAP", configFor(certs, {closed}));
  EXPECT_FALSE(r.Reachable);
  EXPECT_TRUE(r.ImplicitTLS);
  EXPECT_EQ(r.Error, "TLS handshake failed: connection refused");

  for (auto [host, port] : {std::pair<std::string, int>{"  ", 25}, {"localhost", 0}}) {
    r = RunMailProbe(host, port, "smtp", configFor(certs));
    EXPECT_EQ(r.Error, "host ou porta inválidos");
    EXPECT_FALSE(r.Reachable);
  }
}

TEST(MailProbeImplicit, GoodAndUntrustedCertificates) {
  MailCerts certs;
  TCPServer good(
      [](Peer& p) {
        p.send("* OK IMAP ready\r\n");
        std::string line;
        if (!p.readLine(line)) return;
        p.send("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nA001 OK done\r\n* extra\r\n");
        p.readLine(line);
      },
      certs.goodCtx, true);
  MailProbeResult r = RunMailProbe("localhost", good.port(), "IMAP", configFor(certs, {good.port()}));
  EXPECT_TRUE(r.Reachable) << r.Error;
  EXPECT_TRUE(r.ImplicitTLS);
  EXPECT_TRUE(r.TLSHandshake);
  EXPECT_FALSE(r.STARTTLS);
  EXPECT_EQ(r.TLSVersion, "TLS 1.3");
  EXPECT_EQ(r.Banner, "* OK IMAP ready");
  EXPECT_EQ(r.Capabilities, (std::vector<std::string>{"* CAPABILITY IMAP4rev1 AUTH=PLAIN", "A001 OK done"}));
  EXPECT_EQ(r.CertSubject, "CN=localhost,O=Corvane Test");

  TCPServer pop(
      [](Peer& p) {
        p.send("+OK ready\r\n");
        std::string line;
        if (!p.readLine(line)) return;
        p.send("+OK\r\nUSER\r\n\r\nNOT-RECORDED\r\n");
        p.readLine(line);
      },
      certs.goodCtx, true);
  r = RunMailProbe("localhost", pop.port(), "POP3", configFor(certs, {pop.port()}));
  EXPECT_EQ(r.Capabilities, (std::vector<std::string>{"+OK", "USER"}));  // the empty line ends it

  // A server that closes without speaking TLS never answered: unreachable.
  TCPServer mute([](Peer&) {}, nullptr, false);
  r = RunMailProbe("localhost", mute.port(), "IMAP", configFor(certs, {mute.port()}));
  EXPECT_FALSE(r.Reachable);
  EXPECT_FALSE(r.TLSHandshake);
  EXPECT_EQ(r.Error.rfind("TLS handshake failed: ", 0), 0u) << r.Error;
}

TEST(MailProbeImplicit, SystemStoreHonoursSSLCertFile) {
  MailCerts certs;
  TCPServer good([](Peer& p) { p.send("+OK hi\r\n"); }, certs.goodCtx, true);
  MailProbeConfig cfg = configFor(certs, {good.port()});
  cfg.caFile.clear();  // the system store, as in production
  const char* old = std::getenv("SSL_CERT_FILE");
  std::string saved = old ? old : "";
  setenv("SSL_CERT_FILE", certs.ca.caFile().c_str(), 1);
  MailProbeResult r = RunMailProbe("localhost", good.port(), "POP3", cfg);
  if (old) {
    setenv("SSL_CERT_FILE", saved.c_str(), 1);
  } else {
    unsetenv("SSL_CERT_FILE");
  }
  EXPECT_TRUE(r.TLSHandshake) << r.Error;
  EXPECT_EQ(r.Banner, "+OK hi");
}

TEST(MailProbeBundle, TableOrderAndSection) {
  MailCerts certs;
  Log log;
  TCPServer smtp(smtpServer(log, "220 smtp ok\r\n", "250 AUTH\r\n", ""), certs.goodCtx);
  TCPServer imaps(
      [](Peer& p) {
        p.send("* OK imaps\r\n");
        std::string line;
        if (p.readLine(line)) p.send("A001 OK\r\n");
      },
      certs.goodCtx, true);
  int closed = testing::freeLoopbackPort();
  std::vector<MailTarget> targets = {
      {"localhost", smtp.port(), "SMTP"}, {"localhost", imaps.port(), "IMAP"}, {"127.0.0.1", closed, "POP3"}};
  MailProbeBundle b = runMailProbeBundle(targets, configFor(certs, {imaps.port(), closed}));
  ASSERT_EQ(b.Probes.size(), 3u);
  EXPECT_EQ(b.Probes[0].Protocol, "SMTP");
  EXPECT_TRUE(b.Probes[0].Reachable);
  EXPECT_EQ(b.Probes[1].Protocol, "IMAP");
  EXPECT_TRUE(b.Probes[1].TLSHandshake);
  EXPECT_EQ(b.Probes[2].Protocol, "POP3");
  EXPECT_FALSE(b.Probes[2].Reachable);

  // Fix the varying parts, then compare the whole section.
  b.DurationMs = 1234;
  for (auto& p : b.Probes) p.DurationMs = 7;
  b.Probes[1].CertExpiry = "2027-01-01T00:00:00Z";
  b.Probes[1].DaysToExpiry = 400;
  b.Probes[0].Port = 587;
  b.Probes[1].Port = 993;
  b.Probes[2].Port = 995;
  txtFormatter f;
  writeMailProbeSection(f, b);
  std::string out = f.result();
  for (const char* want : {"SONDAS EMAIL M365 (SMTP / IMAP / POP3)", "1234 ms", "SMTP — localhost:587",
                           "STARTTLS suportado", "IMAP — localhost:993", "implícito (porta TLS direto)",
                           "TLS 1.3", "CN=localhost,O=Corvane Test", "2027-01-01T00:00:00Z (400 dias)",
                           "POP3 — 127.0.0.1:995", "    ✗ Inalcançável: TLS handshake failed: connection refused"}) {
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  }
  EXPECT_EQ(out.find("A001 OK"), std::string::npos);  // capabilities are not printed

  txtFormatter empty;
  writeMailProbeSection(empty, std::nullopt);
  writeMailProbeSection(empty, MailProbeBundle{});
  EXPECT_EQ(empty.result(), "");
}

TEST(MailProbeVersion, Text) {
  EXPECT_EQ(net::tlsVersionString(0x0301), "TLS 1.0");
  EXPECT_EQ(net::tlsVersionString(0x0304), "TLS 1.3");
  EXPECT_EQ(net::tlsVersionString(0x0300), "0x0300");
  EXPECT_EQ(net::tlsVersionString(0xfefd), "0xfefd");
}

}  // namespace
}  // namespace corvane
