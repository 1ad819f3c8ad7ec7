#include "collect/audit/stun_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "collect/loopback_servers.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using corvane::testing::UdpResponder;

std::string be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }

std::string header(unsigned type, const std::string& attrs, const std::string& txid = std::string(12, 'T')) {
  return be16(type) + be16(static_cast<unsigned>(attrs.size())) + std::string("\x21\x12\xa4\x42", 4) + txid + attrs;
}

std::string attr(unsigned type, const std::string& value) {
  std::string a = be16(type) + be16(static_cast<unsigned>(value.size())) + value;
  while (a.size() % 4) a += '\0';
  return a;
}

std::string xorV4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, unsigned port) {
  const uint8_t ck[4] = {0x21, 0x12, 0xa4, 0x42};
  std::string v = {'\0', '\x01'};
  v += be16(port ^ 0x2112);
  v += static_cast<char>(a ^ ck[0]);
  v += static_cast<char>(b ^ ck[1]);
  v += static_cast<char>(c ^ ck[2]);
  v += static_cast<char>(d ^ ck[3]);
  return attr(0x0020, v);
}

std::string xorV6() { return attr(0x0020, std::string("\x00\x02\x12\x34", 4) + std::string(16, '\x01')); }

TEST(SockSTUN, BindingRequestLayoutAndFreshTransactionID) {
  STUNRequest a = stunMessage();
  STUNRequest b = stunMessage();
  const uint8_t fixed[8] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.Message[i], fixed[i]) << i;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a.Message[8 + i], a.TransactionID[i]) << i;
  EXPECT_NE(a.TransactionID, b.TransactionID);
  EXPECT_NE(a.TransactionID, (std::array<uint8_t, 12>{}));
}

TEST(SockSTUN, ParseXorMappedAddressForTeams) {
  struct Case {
    const char* name;
    std::string reply;
    bool found;
    const char* ip;
    int port;
  } cases[] = {
      {"success IPv4", header(0x0101, xorV4(203, 0, 113, 7, 61000)), true, "203.0.113.7", 61000},
      {"first of two wins", header(0x0101, xorV4(1, 2, 3, 4, 5) + xorV4(5, 6, 7, 8, 9)), true, "1.2.3.4", 5},
      {"after odd-length and empty attributes",
       header(0x0101, attr(0x8022, "abcde") + attr(0x8028, "") + xorV4(10, 0, 0, 1, 3478)), true, "10.0.0.1", 3478},
      {"IPv6 only", header(0x0101, xorV6()), false, "", 0},
      {"IPv6 then IPv4", header(0x0101, xorV6() + xorV4(9, 9, 9, 9, 99)), true, "9.9.9.9", 99},
      {"error response type", header(0x0111, xorV4(203, 0, 113, 7, 61000)), false, "", 0},
      {"12 bytes", header(0x0101, "").substr(0, 12), false, "", 0},
      {"empty", "", false, "", 0},
      {"header only", header(0x0101, ""), false, "", 0},
      {"value too short", header(0x0101, attr(0x0020, std::string("\x00\x01\x00\x01\x02\x03\x04", 7))), false, "", 0},
      {"length 0xFFFF", header(0x0101, be16(0x0020) + be16(0xFFFF) + std::string(8, '\1')), false, "", 0},
      {"length past the datagram after a good one",
       header(0x0101, xorV4(1, 1, 1, 1, 1) + be16(0x0020) + be16(0x0100)), true, "1.1.1.1", 1},
      {"trailing three bytes", header(0x0101, xorV4(8, 8, 4, 4, 80) + "xyz"), true, "8.8.4.4", 80},
  };
  for (const auto& c : cases) {
    STUNMapped m = parseSTUNXorMappedAddress(c.reply);
    EXPECT_EQ(m.Found, c.found) << c.name;
    EXPECT_EQ(m.IP, c.ip) << c.name;
    EXPECT_EQ(m.Port, c.port) << c.name;
  }
}

TEST(SockSTUN, NATReaderTakesTheLastAddressOfAnyMessageType) {
  EXPECT_EQ(stunLastMappedAddress(header(0x0101, xorV4(1, 2, 3, 4, 5) + xorV4(5, 6, 7, 8, 9))), "5.6.7.8:9");
  EXPECT_EQ(stunLastMappedAddress(header(0x0111, xorV4(1, 2, 3, 4, 5))), "1.2.3.4:5");
  EXPECT_EQ(stunLastMappedAddress(header(0x0101, xorV6())), "");
  EXPECT_EQ(stunLastMappedAddress(std::string(19, '\0')), "");
}

TEST(SockSTUN, ClassifyNATType) {
  struct Case {
    const char* name;
    bool reachable;
    const char* local;
    const char* mapped;
    const char* want;
  } cases[] = {
      {"behind NAT", true, "10.0.0.5:40000", "203.0.113.7:61000", "behind-nat"},
      {"public address on the interface, ports differ", true, "203.0.113.7:40000", "203.0.113.7:61000", "open"},
      {"unreachable", false, "10.0.0.5:40000", "203.0.113.7:61000", "blocked"},
      {"no mapped address", true, "10.0.0.5:40000", "", "blocked"},
      {"local without port", true, "10.0.0.5", "203.0.113.7:61000", "unknown"},
      {"IPv6 local in brackets", true, "[2001:db8::5]:40000", "203.0.113.7:61000", "behind-nat"},
  };
  for (const auto& c : cases) {
    NATTypeResult r;
    r.Reachable = c.reachable;
    r.LocalAddress = c.local;
    r.MappedAddress = c.mapped;
    EXPECT_EQ(classifyNATType(r), c.want) << c.name;
  }
}

// A STUN responder that reports the sender's own address (what a server on
// the same host sees) or a fixed reply.
UdpResponder::Handler mirror() {
  return [](const std::string& req, const sockaddr_storage& from) -> std::optional<std::string> {
    auto* a = reinterpret_cast<const sockaddr_in*>(&from);
    uint32_t ip = ntohl(a->sin_addr.s_addr);
    return header(0x0101,
                  xorV4(static_cast<uint8_t>(ip >> 24), static_cast<uint8_t>(ip >> 16), static_cast<uint8_t>(ip >> 8),
                        static_cast<uint8_t>(ip), ntohs(a->sin_port)),
                  req.substr(8, 12));
  };
}
UdpResponder::Handler fixed(std::string reply) {
  return [reply](const std::string&, const sockaddr_storage&) -> std::optional<std::string> { return reply; };
}
UdpResponder::Handler silent() {
  return [](const std::string&, const sockaddr_storage&) -> std::optional<std::string> { return std::nullopt; };
}

std::string loop(int port) { return "127.0.0.1:" + std::to_string(port); }

TEST(SockSTUN, NATProbeAgainstLoopbackResponders) {
  UdpResponder same(mirror());
  NATTypeResult open = runSTUNProbe(loop(same.port()), 3s, 2s);
  EXPECT_TRUE(open.Reachable);
  EXPECT_EQ(open.Server, loop(same.port()));
  EXPECT_EQ(open.NATType, "open");
  EXPECT_EQ(open.MappedAddress, open.LocalAddress);
  EXPECT_TRUE(open.LocalAddress.starts_with("127.0.0.1:"));
  EXPECT_EQ(open.Error, "");
  auto reqs = same.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].size(), 20u);
  EXPECT_EQ(reqs[0].substr(0, 8), std::string("\x00\x01\x00\x00\x21\x12\xa4\x42", 8));

  UdpResponder natted(fixed(header(0x0101, xorV4(203, 0, 113, 7, 61000))));
  NATTypeResult behind = runSTUNProbe(loop(natted.port()), 3s, 2s);
  EXPECT_EQ(behind.NATType, "behind-nat");
  EXPECT_EQ(behind.MappedAddress, "203.0.113.7:61000");

  UdpResponder twelve(fixed(header(0x0101, "").substr(0, 12)));
  NATTypeResult shortRep = runSTUNProbe(loop(twelve.port()), 3s, 2s);
  EXPECT_TRUE(shortRep.Reachable);
  EXPECT_EQ(shortRep.Error, "short STUN response");
  EXPECT_EQ(shortRep.NATType, "");

  UdpResponder v6only(fixed(header(0x0101, xorV6())));
  NATTypeResult blocked = runSTUNProbe(loop(v6only.port()), 3s, 2s);
  EXPECT_TRUE(blocked.Reachable);
  EXPECT_EQ(blocked.MappedAddress, "");
  EXPECT_EQ(blocked.NATType, "blocked");

  UdpResponder quiet(silent());
  NATTypeResult none = runSTUNProbe(loop(quiet.port()), 3s, 300ms);
  EXPECT_FALSE(none.Reachable);
  EXPECT_EQ(none.NATType, "");
  EXPECT_TRUE(none.Error.starts_with("udp read: read udp 127.0.0.1:")) << none.Error;
  EXPECT_TRUE(none.Error.ends_with("->" + loop(quiet.port()) + ": i/o timeout")) << none.Error;

  NATTypeResult undialable = runSTUNProbe("127.0.0.1", 3s, 300ms);
  EXPECT_EQ(undialable.Error, "udp dial: missing port in address");
  EXPECT_EQ(undialable.NATType, "");
}

// A dual-stack server name (IPv6 listed first, as global IPv6 makes it):
// both probes go over IPv4 and read the IPv4 mapped address. Inside a
// private namespace whose hosts file maps the name to ::1 and 127.0.0.1.
TEST(SockSTUN, DualStackNameIsProbedOverIPv4) {
  char tmpl[] = "/tmp/corvane-stun-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::ofstream(dir + "/hosts") << "::1 stun.dual.test\n127.0.0.1 stun.dual.test\n";
  std::string out = corvane::testing::runInNetns(
      [] {
        UdpResponder v4(mirror());
        std::string server = "stun.dual.test:" + std::to_string(v4.port());
        NATTypeResult nat = runSTUNProbe(server, 3s, 1s);
        TeamsVoIPResult teams = runTeamsVoIPProbe({server}, TeamsVoIPLimits{2s, 1s, 1s});
        return nat.NATType + "|" + nat.MappedAddress.substr(0, 10) + "|" + nat.LocalAddress.substr(0, 10) + "|" +
               nat.Error + "|" + teams.PublicIP + "|" + std::to_string(teams.STUNReachable);
      },
      {{dir + "/hosts", "/etc/hosts"}});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(out, "open|127.0.0.1:|127.0.0.1:||127.0.0.1|1");
}

TEST(SockSTUN, TeamsProbeFallsBackAndKeepsTheNote) {
  UdpResponder relay(silent());
  UdpResponder google(mirror());
  TeamsVoIPLimits lim{2s, 1s, 300ms};
  TeamsVoIPResult r = runTeamsVoIPProbe({loop(relay.port()), loop(google.port())}, lim);
  EXPECT_TRUE(r.STUNReachable);
  EXPECT_EQ(r.STUNServer, loop(google.port()));
  EXPECT_EQ(r.PublicIP, "127.0.0.1");
  EXPECT_GT(r.PublicPort, 0);
  EXPECT_TRUE(r.Note.starts_with("Sem resposta STUN — UDP 3478 possivelmente bloqueado: read udp 127.0.0.1:"))
      << r.Note;
  EXPECT_TRUE(r.Note.ends_with("->" + loop(relay.port()) + ": i/o timeout")) << r.Note;
  // The request carried its own transaction ID and the mirror echoed it back.
  ASSERT_EQ(google.requests().size(), 1u);
  EXPECT_EQ(relay.requests().size(), 1u);

  // First server answers: the second is never asked.
  UdpResponder first(mirror());
  UdpResponder second(mirror());
  TeamsVoIPResult one = runTeamsVoIPProbe({loop(first.port()), loop(second.port())}, lim);
  EXPECT_EQ(one.STUNServer, loop(first.port()));
  EXPECT_EQ(one.Note, "");
  EXPECT_TRUE(second.requests().empty());
}

TEST(SockSTUN, TeamsProbeFailuresAndOddReplies) {
  TeamsVoIPLimits lim{2s, 1s, 300ms};
  UdpResponder a(silent());
  UdpResponder b(silent());
  TeamsVoIPResult none = runTeamsVoIPProbe({loop(a.port()), loop(b.port())}, lim);
  EXPECT_FALSE(none.STUNReachable);
  EXPECT_EQ(none.STUNServer, "");
  EXPECT_TRUE(none.Note.ends_with("->" + loop(b.port()) + ": i/o timeout")) << none.Note;

  UdpResponder errType(fixed(header(0x0111, xorV4(203, 0, 113, 7, 61000))));
  TeamsVoIPResult odd = runTeamsVoIPProbe({loop(errType.port())}, lim);
  EXPECT_TRUE(odd.STUNReachable);
  EXPECT_EQ(odd.PublicIP, "");
  EXPECT_EQ(odd.PublicPort, 0);

  UdpResponder longLen(fixed(header(0x0101, be16(0x0020) + be16(0xFFFF))));
  TeamsVoIPResult ll = runTeamsVoIPProbe({loop(longLen.port())}, lim);
  EXPECT_TRUE(ll.STUNReachable);
  EXPECT_EQ(ll.PublicIP, "");

  TeamsVoIPResult bad = runTeamsVoIPProbe({"127.0.0.1", "127.0.0.1:99999"}, lim);
  EXPECT_FALSE(bad.STUNReachable);
  EXPECT_EQ(bad.Note, "UDP dial falhou: dial udp: address 99999: invalid port");
}

TEST(SockSTUN, PublicTablesUseTheEndpointHosts) {
  ASSERT_EQ(stunHosts.size(), 2u);
  EXPECT_EQ(stunHosts[0], "worldaz.tr.teams.microsoft.com:3478");
  EXPECT_EQ(stunHosts[1], "stun.l.google.com:19302");
}

}  // namespace
}  // namespace corvane
