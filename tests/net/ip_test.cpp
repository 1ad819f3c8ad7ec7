#include <gtest/gtest.h>
#include <net/if_arp.h>

#include <cstddef>

#include "net/ifaces.h"
#include "net/ip.h"

namespace corvane::net {
namespace {

TEST(NetIP, CanonicalTextAndClasses) {
  struct Case {
    const char* in;
    const char* out;
    bool loop, linkLocal, v4;
  };
  const Case cases[] = {
      {"192.168.0.10", "192.168.0.10", false, false, true},
      {"127.0.0.53", "127.0.0.53", true, false, true},
      {"169.254.3.4", "169.254.3.4", false, true, true},
      {"::1", "::1", true, false, false},
      {"fe80::1", "fe80::1", false, true, false},
      {"febf::1", "febf::1", false, true, false},
      {"fec0::1", "fec0::1", false, false, false},
      {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1", false, false, false},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1", false, false, false},
      {"::", "::", false, false, false},
      {"::ffff:10.1.2.3", "10.1.2.3", false, false, true},
  };
  for (const auto& c : cases) {
    auto ip = parseIP(c.in);
    ASSERT_TRUE(ip) << c.in;
    EXPECT_EQ(ip->str(), c.out) << c.in;
    EXPECT_EQ(ip->isLoopback(), c.loop) << c.in;
    EXPECT_EQ(ip->isLinkLocalUnicast(), c.linkLocal) << c.in;
    EXPECT_EQ(ip->is4(), c.v4) << c.in;
  }
  for (const char* bad : {"", "1.2.3", "1.2.3.256", "01.2.3.4", "fe80::1%eth0", "x", " 1.2.3.4"})
    EXPECT_FALSE(parseIP(bad)) << bad;
}

// getifaddrs hands AF_PACKET addresses over in a sockaddr_ll whose address
// array has room for 24 bytes; this mirrors that storage.
struct PacketAddrStorage {
  sockaddr_ll ll;
  unsigned char more[16];
};

TEST(NetInterfaces, HardwareAddressText) {
  struct Case {
    unsigned short hatype;
    std::vector<uint8_t> addr;
    const char* want;
  };
  const Case cases[] = {
      {ARPHRD_ETHER, {0x00, 0x1A, 0x2b, 0x3c, 0x4d, 0x5e}, "00:1a:2b:3c:4d:5e"},
      {ARPHRD_ETHER, {0, 0, 0, 0, 0, 0}, ""},
      {ARPHRD_NONE, {}, ""},
      {ARPHRD_IPGRE, {10, 0, 0, 1}, ""},
      {ARPHRD_TUNNEL6, std::vector<uint8_t>(16, 0x20), ""},
      // InfiniBand: 20 bytes, longer than the public struct's array.
      {ARPHRD_INFINIBAND,
       {0x80, 0x00, 0x02, 0x08, 0xfe, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xc9, 0x03, 0x00, 0x0a,
        0xbc, 0xde},
       "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:bc:de"},
  };
  for (const auto& c : cases) {
    PacketAddrStorage st{};
    st.ll.sll_family = AF_PACKET;
    st.ll.sll_hatype = c.hatype;
    st.ll.sll_halen = static_cast<unsigned char>(c.addr.size());
    auto* dst = reinterpret_cast<unsigned char*>(&st) + offsetof(sockaddr_ll, sll_addr);
    std::copy(c.addr.begin(), c.addr.end(), dst);
    EXPECT_EQ(hardwareText(&st.ll), c.want) << c.want;
  }
}

TEST(NetInterfaces, LiveListHasLoopbackWithMTU) {
  // The one listing must at least see this machine's loopback interface,
  // with its address, flags and MTU.
  std::string err;
  bool saw = false;
  for (const auto& i : listInterfaces(&err)) {
    if (!i.loopback) continue;
    saw = true;
    EXPECT_TRUE(i.up) << i.name;
    EXPECT_GT(i.mtu, 0) << i.name;
    EXPECT_GT(i.index, 0u) << i.name;
    EXPECT_FALSE(i.hasGlobalUnicast()) << i.name;
  }
  EXPECT_EQ(err, "");
  EXPECT_TRUE(saw);
}

TEST(NetIP, SocketAddressRoundTrip) {
  struct Case {
    const char* ip;
    int port;
    int family;
    const char* text;
  } cases[] = {
      {"10.1.2.3", 443, AF_INET, "10.1.2.3:443"},
      {"::ffff:10.1.2.3", 80, AF_INET, "10.1.2.3:80"},
      {"2001:db8::1", 5353, AF_INET6, "[2001:db8::1]:5353"},
  };
  for (const auto& c : cases) {
    SockAddr a = SockAddr::from(*parseIP(c.ip), c.port);
    EXPECT_EQ(a.family(), c.family) << c.ip;
    EXPECT_EQ(a.port(), c.port) << c.ip;
    EXPECT_EQ(addrText(a), c.text) << c.ip;
    EXPECT_EQ(a.ip(), *parseIP(c.ip)) << c.ip;
    auto back = SockAddr::fromSockaddr(a.sa(), a.len);
    ASSERT_TRUE(back) << c.ip;
    EXPECT_EQ(addrText(*back), c.text) << c.ip;
  }
  sockaddr bad{};
  bad.sa_family = AF_UNIX;
  EXPECT_FALSE(SockAddr::fromSockaddr(&bad, sizeof bad));
  EXPECT_TRUE(isIPLiteral("::1"));
  EXPECT_FALSE(isIPLiteral("[::1]"));
  EXPECT_FALSE(isIPLiteral("example.com"));
}

}  // namespace
}  // namespace corvane::net
