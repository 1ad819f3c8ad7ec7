#include "collect/audit/stun_probe.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <cstring>

#include "base/text.h"
#include "collect/cmd.h"
#include "model/endpoints.h"
#include "net/dial.h"
#include "collect/audit/protocols.h"

namespace corvane {

using namespace std::chrono_literals;

const std::vector<std::string> stunHosts = {
    endpoints::kTeamsRelay + ":3478",
    endpoints::kGoogleSTUN + ":19302",
};

namespace {

constexpr uint8_t kCookie[4] = {0x21, 0x12, 0xA4, 0x42};

void secureRandom(uint8_t* out, size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) == 1) return;
  // OpenSSL failed to seed: the kernel's generator is just as good.
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out + got, n - got, 0);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
}

unsigned be16(std::string_view b, size_t i) {
  return (static_cast<unsigned>(static_cast<uint8_t>(b[i])) << 8) | static_cast<uint8_t>(b[i + 1]);
}

// Walks the attributes from byte 20 and calls fn(ip, port) for every usable
// IPv4 XOR-MAPPED-ADDRESS; fn returns false to stop. The header's length
// field is not trusted: only the bytes received count.
template <class Fn>
void walkXorMapped(std::string_view b, Fn fn) {
  size_t off = 20;
  while (off + 4 <= b.size()) {
    unsigned type = be16(b, off);
    size_t len = be16(b, off + 2);
    size_t vstart = off + 4;
    if (len > b.size() - vstart) return;  // declared length runs past the datagram
    if (type == 0x0020 && len >= 8 && static_cast<uint8_t>(b[vstart + 1]) == 1) {
      int port = static_cast<int>(be16(b, vstart + 2) ^ 0x2112);
      uint8_t ip[4];
      for (int k = 0; k < 4; ++k) ip[k] = static_cast<uint8_t>(b[vstart + 4 + k]) ^ kCookie[k];
      if (!fn(strf("%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]), port)) return;
    }
    off = vstart + ((len + 3) & ~size_t{3});
  }
}

}  // namespace

namespace {
// The mapped address that these probes read is an IPv4 one: on a
// dual-stack host the exchange must go over IPv4, or the server's answer
// (an IPv6 mapped address) says nothing of the NAT in front of the IPv4
// path. IPv6 is used only when IPv4 cannot reach the server at all.
net::Dialed dialPreferIPv4(const std::string& hostport, Duration limit) {
  auto deadline = net::Clock::now() + std::chrono::duration_cast<net::Clock::duration>(limit);
  net::Dialed c = net::dialAddress("udp4", hostport, limit, deadline);
  if (c.err.empty()) return c;
  // A resolver that did not answer, or failed, will not do better for the
  // IPv6 question (a name without an IPv4 address is asked again).
  const net::Failure f = c.failure();
  if (f == net::Failure::DNSTimeout || f == net::Failure::DNSServerFailure) return c;
  return net::dialAddress("udp", hostport, limit, deadline);
}
}  // namespace

STUNRequest stunMessage() {
  STUNRequest r;
  r.Message[0] = 0x00;
  r.Message[1] = 0x01;  // Binding Request
  r.Message[2] = 0x00;
  r.Message[3] = 0x00;  // no attributes
  std::memcpy(&r.Message[4], kCookie, 4);
  secureRandom(r.TransactionID.data(), r.TransactionID.size());
  std::memcpy(&r.Message[8], r.TransactionID.data(), r.TransactionID.size());
  return r;
}

STUNMapped parseSTUNXorMappedAddress(std::string_view reply) {
  STUNMapped m;
  if (reply.size() < 20 || be16(reply, 0) != 0x0101) return m;
  walkXorMapped(reply, [&](std::string ip, int port) {
    m.IP = std::move(ip);
    m.Port = port;
    m.Found = true;
    return false;
  });
  return m;
}

std::string stunLastMappedAddress(std::string_view reply) {
  std::string last;
  if (reply.size() < 20) return last;
  walkXorMapped(reply, [&](const std::string& ip, int port) {
    last = strf("%s:%d", ip.c_str(), port);
    return true;
  });
  return last;
}

std::string classifyNATType(const NATTypeResult& r) {
  if (!r.Reachable || r.MappedAddress.empty()) return "blocked";
  std::string lh, lp, mh, mp;
  if (!net::splitHostPort(r.LocalAddress, lh, lp) || !net::splitHostPort(r.MappedAddress, mh, mp))
    return "unknown";
  return lh == mh ? "open" : "behind-nat";
}

NATTypeResult runSTUNProbe(const std::string& server, Duration dialLimit, Duration exchangeLimit) {
  NATTypeResult r;
  r.Server = server;
  net::Dialed c = dialPreferIPv4(server, dialLimit);
  if (!c.err.empty()) {
    r.Error = "udp dial: " + shortenDialError(c.err);
    return r;
  }
  auto deadline = net::Clock::now() + std::chrono::duration_cast<net::Clock::duration>(exchangeLimit);
  r.LocalAddress = net::addrText(c.local);
  STUNRequest req = stunMessage();
  auto t0 = net::Clock::now();
  if (std::string err = net::sendDatagram(c, req.Message.data(), req.Message.size(), deadline); !err.empty()) {
    r.Error = "udp write: " + err;
    return r;
  }
  char buf[256];
  std::string err;
  long n = net::recvDatagram(c, buf, sizeof buf, deadline, err);
  if (n < 0) {
    r.Error = "udp read: " + err;
    return r;
  }
  r.RTTms = toMillis(net::Clock::now() - t0);
  r.Reachable = true;
  if (n < 20) {
    r.Error = "short STUN response";
    return r;
  }
  r.MappedAddress = stunLastMappedAddress(std::string_view(buf, static_cast<size_t>(n)));
  r.NATType = classifyNATType(r);
  return r;
}

NATTypeResult RunSTUNProbe() { return runSTUNProbe(stunHosts[1], 3s, 3s); }

TeamsVoIPResult runTeamsVoIPProbe(const std::vector<std::string>& hosts, const TeamsVoIPLimits& limits) {
  TeamsVoIPResult r;
  for (const auto& hp : hosts) {
    net::Dialed c = dialPreferIPv4(hp, limits.Dial);
    if (!c.err.empty()) {
      r.Note = "UDP dial falhou: " + c.err;
      continue;
    }
    STUNRequest req = stunMessage();
    auto now = net::Clock::now();
    auto wdl = now + std::chrono::duration_cast<net::Clock::duration>(limits.Write);
    auto rdl = now + std::chrono::duration_cast<net::Clock::duration>(limits.Read);
    auto t0 = net::Clock::now();
    if (std::string err = net::sendDatagram(c, req.Message.data(), req.Message.size(), wdl); !err.empty()) {
      r.Note = "UDP write falhou: " + err;
      continue;
    }
    char buf[1024];
    std::string err;
    long n = net::recvDatagram(c, buf, sizeof buf, rdl, err);
    auto elapsed = net::Clock::now() - t0;
    c.fd.reset();
    if (n < 0) {
      r.Note = "Sem resposta STUN — UDP 3478 possivelmente bloqueado: " + err;
      continue;
    }
    r.STUNReachable = true;
    r.RTTMs = toMillis(elapsed);
    r.STUNServer = hp;
    STUNMapped m = parseSTUNXorMappedAddress(std::string_view(buf, static_cast<size_t>(n)));
    if (m.Found) {
      r.PublicIP = m.IP;
      r.PublicPort = m.Port;
    }
    break;
  }
  return r;
}

TeamsVoIPResult RunTeamsVoIPProbe() { return runTeamsVoIPProbe(stunHosts, {5s, 3s, 5s}); }

}  // namespace corvane
