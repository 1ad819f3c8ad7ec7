#include "collect/audit/mailprobe.h"

#include <openssl/ssl.h>

#include <cctype>
#include <thread>

#include "base/text.h"
#include "build_config.h"
#include "collect/cmd.h"
#include "model/endpoints.h"
#include "collect/audit/protocols.h"
#include "collect/audit/tlsaudit.h"

namespace corvane {

const std::vector<MailTarget> DefaultMailTargets = {
    {endpoints::kSMTP, 587, "SMTP"},
    {endpoints::kOutlook, 993, "IMAP"},
    {endpoints::kOutlook, 995, "POP3"},
};

const std::set<int> implicitTLSPorts = {465, 993, 995};

namespace {

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

long long elapsedMs(net::Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(net::Clock::now() - start).count();
}

std::string ehloLine() { return std::string("EHLO ") + build::kEhloDomain + "\r\n"; }

// Reads the one-line answer to an upgrade command, trimmed ("" on error).
std::string replyLine(net::LineReader& r) {
  std::string line, err;
  if (!r.readLine(line, err)) return "";
  return trimSpace(line);
}

}  // namespace

std::string cutBanner(const std::string& s) {
  if (s.size() > 200) return s.substr(0, 197) + "...";
  return s;
}

MailWire wireOn(net::Conn& c) {
  return {[&c](const std::string& cmd) {
            std::string err;
            return c.writeAll(cmd, err);
          },
          [&c](char* b, size_t n, std::string& e) { return c.read(b, n, e); },
          [&c](Duration d) { c.setDeadlineIn(d); }};
}

std::string readBanner(const MailWire& w) {
  net::LineReader r(w.read);
  std::string line, err;
  for (int i = 0; i < 5; ++i) {
    if (!r.readLine(line, err)) return trimSpace(line);
    std::string t = trimSpace(line);
    if (!t.empty()) return t;
  }
  return "";
}

// EHLO names our own domain, not the server's: `host` is only the peer.
UpgradeResult smtpProbeSTARTTLS(const MailWire& w, const std::string& /*host*/, Duration step) {
  UpgradeResult out;
  w.deadlineIn(step);
  if (!w.send(ehloLine())) return out;
  net::LineReader r(w.read);
  bool advertised = false;
  std::string line, err;
  for (int i = 0; i < 30; ++i) {
    if (!r.readLine(line, err)) break;
    std::string t = trimSpace(line);
    out.first.push_back(t);
    if (contains(upper(t), "STARTTLS")) advertised = true;
    if (startsWith(t, "250 ")) break;
  }
  if (!advertised) return out;
  if (!w.send("STARTTLS\r\n")) return out;
  std::string reply = replyLine(r);
  out.second = reply.size() > 2 && startsWith(reply, "220");
  return out;
}

UpgradeResult imapProbeSTARTTLS(const MailWire& w, Duration step) {
  UpgradeResult out;
  w.deadlineIn(step);
  if (!w.send("A001 CAPABILITY\r\n")) return out;
  net::LineReader r(w.read);
  bool advertised = false;
  std::string line, err;
  for (int i = 0; i < 10; ++i) {
    if (!r.readLine(line, err)) break;
    std::string t = trimSpace(line);
    out.first.push_back(t);
    if (contains(upper(t), "STARTTLS")) advertised = true;
    if (startsWith(t, "A001 ")) break;
  }
  if (!advertised) return out;
  if (!w.send("A002 STARTTLS\r\n")) return out;
  out.second = contains(upper(replyLine(r)), "A002 OK");
  return out;
}

UpgradeResult pop3ProbeSTARTTLS(const MailWire& w, Duration step) {
  UpgradeResult out;
  w.deadlineIn(step);
  if (!w.send("CAPA\r\n")) return out;
  net::LineReader r(w.read);
  bool advertised = false;
  std::string line, err;
  for (int i = 0; i < 20; ++i) {
    if (!r.readLine(line, err)) break;
    std::string t = trimSpace(line);
    if (t == ".") break;
    out.first.push_back(t);
    if (upper(t) == "STLS") advertised = true;
  }
  if (!advertised) return out;
  if (!w.send("STLS\r\n")) return out;
  std::string reply = upper(replyLine(r));
  out.second = reply.size() > 2 && startsWith(reply, "+OK");
  return out;
}

std::vector<std::string> probeCapabilities(const MailWire& w, const std::string& protocol, Duration step) {
  std::vector<std::string> out;
  w.deadlineIn(step);
  std::string cmd;
  if (protocol == "IMAP") {
    cmd = "A001 CAPABILITY\r\n";
  } else if (protocol == "POP3") {
    cmd = "CAPA\r\n";
  } else if (protocol == "SMTP") {
    cmd = ehloLine();
  } else {
    return out;
  }
  if (!w.send(cmd)) return out;
  net::LineReader r(w.read);
  std::string line, err;
  for (int i = 0; i < 30; ++i) {
    if (!r.readLine(line, err)) break;
    std::string t = trimSpace(line);
    if (t.empty() || t == ".") break;
    out.push_back(t);
    if (startsWith(t, "250 ") || startsWith(t, "A001 ")) break;
  }
  return out;
}

// The handshake got as far as the server's certificate, which verification
// refused (untrusted, expired, wrong name).
bool certificateRefused(const std::string& handshakeErr) {
  return startsWith(handshakeErr, "tls: failed to verify certificate: ");
}

void fillCertInfo(MailProbeResult& r, net::Conn& c) {
  if (!c.ssl()) return;
  X509* leaf = SSL_get0_peer_certificate(c.ssl());
  if (!leaf) return;
  r.CertSubject = x509NameText(X509_get_subject_name(leaf));
  r.CertIssuer = x509NameText(X509_get_issuer_name(leaf));
  r.CertExpiry = asn1TimeText(X509_get0_notAfter(leaf));
  r.DaysToExpiry = daysUntil(X509_get0_notAfter(leaf));
}

MailProbeResult RunMailProbe(const std::string& host, int port, const std::string& protocol,
                             const MailProbeConfig& cfg) {
  auto start = net::Clock::now();
  MailProbeResult r;
  r.Host = host;
  r.Port = port;
  r.Protocol = protocol;
  for (auto& ch : r.Protocol) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string h = trimSpace(host);
  if (h.empty() || port <= 0) {
    r.Error = "host ou porta inválidos";
    r.DurationMs = elapsedMs(start);
    return r;
  }
  r.ImplicitTLS = cfg.implicitPorts.count(port) > 0;
  net::Conn::TLSOptions tls;
  tls.verify = true;
  tls.serverName = h;
  tls.caFile = cfg.caFile;
  net::Conn c;
  std::string err;
  if (r.ImplicitTLS) {
    bool dialed = c.dial(h, port, net::Clock::now() + cfg.step, err);
    bool ok = dialed && c.handshake(tls, err);
    if (!ok) {
      r.Error = "TLS handshake failed: " + shortenDialError(err);
      // A certificate that fails verification came from a TLS server that
      // answered: the service is reachable, its certificate is the problem.
      r.Reachable = dialed && certificateRefused(err);
      r.DurationMs = elapsedMs(start);
      return r;
    }
    r.Reachable = true;
    r.TLSHandshake = true;
    r.TLSVersion = net::tlsVersionString(SSL_version(c.ssl()));
    fillCertInfo(r, c);
    c.setDeadlineIn(cfg.step);
    r.Banner = cutBanner(readBanner(wireOn(c)));
    r.Capabilities = probeCapabilities(wireOn(c), r.Protocol, cfg.step);
    c.close();
    r.DurationMs = elapsedMs(start);
    return r;
  }
  if (!c.dial(h, port, net::Clock::now() + cfg.step, err)) {
    r.Error = "TCP dial failed: " + shortenDialError(err);
    r.DurationMs = elapsedMs(start);
    return r;
  }
  r.Reachable = true;
  c.setDeadlineIn(cfg.step);
  r.Banner = cutBanner(readBanner(wireOn(c)));
  UpgradeResult up;
  bool known = true;
  if (r.Protocol == "SMTP") {
    up = smtpProbeSTARTTLS(wireOn(c), h, cfg.step);
  } else if (r.Protocol == "IMAP") {
    up = imapProbeSTARTTLS(wireOn(c), cfg.step);
  } else if (r.Protocol == "POP3") {
    up = pop3ProbeSTARTTLS(wireOn(c), cfg.step);
  } else {
    known = false;
  }
  if (known) {
    r.Capabilities = std::move(up.first);
    r.STARTTLS = up.second;
    if (r.STARTTLS) {
      c.setDeadlineIn(cfg.step);
      if (c.handshake(tls, err)) {
        r.TLSHandshake = true;
        r.TLSVersion = net::tlsVersionString(SSL_version(c.ssl()));
        fillCertInfo(r, c);
      } else if (certificateRefused(err)) {
        // Told as on the implicit-TLS ports.
        r.Error = "TLS handshake failed: " + shortenDialError(err);
      }
    }
  }
  c.close();
  r.DurationMs = elapsedMs(start);
  return r;
}

MailProbeBundle runMailProbeBundle(const std::vector<MailTarget>& targets, const MailProbeConfig& cfg) {
  auto start = net::Clock::now();
  MailProbeBundle b;
  b.Probes.resize(targets.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
      tasks.emplace_back([&b, &targets, &cfg, i] {
        b.Probes[i] = RunMailProbe(targets[i].Host, targets[i].Port, targets[i].Protocol, cfg);
      });
    }
  }  // all joined here
  b.DurationMs = elapsedMs(start);
  return b;
}

MailProbeBundle RunMailProbeBundle() { return runMailProbeBundle(DefaultMailTargets); }

}  // namespace corvane
