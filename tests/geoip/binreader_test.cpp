#include "geoip/binreader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "geoip/bin_writer.h"
#include "geoip/geoip.h"

namespace corvane {
namespace {

using geoip::BinReader;
using geoip::BinRecord;
using geoip::MemorySource;
using testing::buildBin;
using testing::sampleLayout;

std::string tempFile(const std::string& content) {
  char tmpl[] = "/tmp/geobin-XXXXXX";
  int fd = mkstemp(tmpl);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  return tmpl;
}

TEST(GeoBin, LooksUpIPv4AndIPv6WithAndWithoutIndex) {
  struct Case {
    const char* ip;
    const char* cc;
    const char* country;
    const char* region;
    const char* city;
  };
  const Case cases[] = {
      {"8.8.8.8", "US", "United States of America", "California", "Mountain View"},
      {"8.8.8.0", "US", "United States of America", "California", "Mountain View"},   // first address
      {"8.8.8.255", "US", "United States of America", "California", "Mountain View"}, // last address
      {"8.8.9.0", "-", "-", "-", "-"},                                                  // next range
      {"177.10.20.30", "BR", "Brazil", "Sao Paulo", "Sao Paulo"},
      {"200.160.255.255", "BR", "Brazil", "Rio de Janeiro", "Niteroi"},
      {"255.255.255.255", "ZZ", "Top", "Top", "Top"},  // the top address counts in the last range
      {"0.0.0.0", "-", "-", "-", "-"},
      {"2804:14c:1::1", "BR", "Brazil", "Parana", "Curitiba"},
      {"2805::1", "-", "-", "-", "-"},
      {"::ffff:177.1.2.3", "BR", "Brazil", "Sao Paulo", "Sao Paulo"},  // IPv4-mapped
      {"2002:b101:0203::1", "BR", "Brazil", "Sao Paulo", "Sao Paulo"},  // 6to4 of 177.1.2.3
  };
  for (bool index : {true, false}) {
    auto layout = sampleLayout();
    layout.index = index;
    std::string bytes = buildBin(layout);
    BinReader r;
    ASSERT_EQ(r.open(std::make_unique<MemorySource>(bytes)), "");
    for (const auto& c : cases) {
      BinRecord rec;
      ASSERT_EQ(r.query(c.ip, rec), "") << c.ip << " index=" << index;
      EXPECT_EQ(rec.CountryShort, c.cc) << c.ip;
      EXPECT_EQ(rec.CountryLong, c.country) << c.ip;
      EXPECT_EQ(rec.Region, c.region) << c.ip;
      EXPECT_EQ(rec.City, c.city) << c.ip;
      // The DB11 edition carries no provider data.
      EXPECT_EQ(rec.ISP, geoip::kUnavailable);
      EXPECT_EQ(rec.ASN, geoip::kUnavailable);
    }
  }
}

TEST(GeoBin, InvalidAddressesAreErrors) {
  std::string bytes = buildBin(sampleLayout());
  BinReader r;
  ASSERT_EQ(r.open(std::make_unique<MemorySource>(bytes)), "");
  for (const char* ip : {"", "not-an-ip", "1.2.3", "1.2.3.4.5", "300.1.1.1", "fe80::1%eth0", " 8.8.8.8"}) {
    BinRecord rec;
    EXPECT_EQ(r.query(ip, rec), "invalid IP address") << ip;
  }
  // An IPv4-only database cannot answer IPv6 addresses.
  auto layout = sampleLayout();
  layout.v6.clear();
  std::string v4only = buildBin(layout);
  BinReader r4;
  ASSERT_EQ(r4.open(std::make_unique<MemorySource>(v4only)), "");
  BinRecord rec;
  EXPECT_NE(r4.query("2804::1", rec), "");
  EXPECT_EQ(r4.query("8.8.8.8", rec), "");
}

// Hostile or truncated files: every case must give an error (at open or at
// query), never a crash or a read outside the buffer (ASan watches).
TEST(GeoBin, HostileFilesGiveErrors) {
  std::string good = buildBin(sampleLayout());
  auto put32 = [](std::string b, size_t off, uint32_t v) {
    testing::putLE(b, off, v, 4);
    return b;
  };
  auto setByte = [](std::string b, size_t off, int v) {
    b[off] = static_cast<char>(v);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case atOpen[] = {
      {"empty", ""},
      {"header only part", good.substr(0, 20)},
      {"type zero", setByte(good, 0, 0)},
      {"type unknown", setByte(good, 0, 99)},
      {"too few columns", setByte(good, 1, 3)},
      {"huge column count", setByte(good, 1, 255)},
      {"wrong product", setByte(good, 29, 2)},
      {"zero counts", put32(put32(good, 5, 0), 13, 0)},
      {"ipv4 count past end", put32(good, 5, 0xffffffffu)},
      {"ipv4 base past end", put32(good, 9, 0xfffffff0u)},
      {"ipv4 base zero", put32(good, 9, 0)},
      {"ipv6 base past end", put32(good, 17, static_cast<uint32_t>(good.size()))},
      {"index past end", put32(good, 21, static_cast<uint32_t>(good.size() - 100))},
      {"truncated tables", good.substr(0, 65536 * 16 + 100)},
  };
  for (const auto& c : atOpen) {
    BinReader r;
    EXPECT_NE(r.open(std::make_unique<MemorySource>(c.bytes)), "") << c.name;
    BinRecord rec;
    EXPECT_NE(r.query("8.8.8.8", rec), "") << c.name;
  }

  // Files whose header is plausible but whose contents point elsewhere.
  auto layout = sampleLayout();
  layout.index = false;
  std::string noIndex = buildBin(layout);
  uint32_t base4 = 0;
  for (int i = 0; i < 4; ++i) base4 |= static_cast<uint32_t>(static_cast<unsigned char>(noIndex[9 + i])) << (8 * i);
  size_t firstRow = base4 - 1;
  const Case atQuery[] = {
      // String pointer of the 8.8.8.x row far past the end.
      {"string pointer past end", put32(noIndex, firstRow + 8 * 4 + 4, 0xfffffff0u)},
      // String pointer to the last byte: its length runs past the end.
      {"string length past end", put32(noIndex, firstRow + 8 * 4 + 4, static_cast<uint32_t>(noIndex.size() - 1))},
      // Index entries claiming rows beyond the table are clamped, and the
      // boundary row after the last one is checked.
      {"string area cut", noIndex.substr(0, noIndex.size() - 40)},
  };
  for (const auto& c : atQuery) {
    BinReader r;
    if (!r.open(std::make_unique<MemorySource>(c.bytes)).empty()) continue;  // refusing at open is fine too
    BinRecord rec;
    EXPECT_NE(r.query("8.8.8.8", rec) + r.query("255.255.255.255", rec) + r.query("2805::1", rec), "") << c.name;
  }

  // Index entries with absurd row numbers: clamped to the table.
  std::string badIndex = good;
  for (uint32_t p = 0; p < 65536; ++p) {
    testing::putLE(badIndex, 64 + p * 8, 0, 4);
    testing::putLE(badIndex, 64 + p * 8 + 4, 0xffffffffu, 4);
  }
  BinReader r;
  ASSERT_EQ(r.open(std::make_unique<MemorySource>(badIndex)), "");
  BinRecord rec;
  EXPECT_EQ(r.query("177.1.2.3", rec), "");
  EXPECT_EQ(rec.CountryShort, "BR");
}

TEST(GeoBin, LookupIPOpensQueriesAndReportsErrors) {
  std::string path = tempFile(buildBin(sampleLayout()));
  std::string err;
  GeoResult g = LookupIP(path, "200.160.1.1", &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(g.PublicIP, "200.160.1.1");
  EXPECT_EQ(g.Country, "Brazil");
  EXPECT_EQ(g.CountryCode, "BR");
  EXPECT_EQ(g.Region, "Rio de Janeiro");
  EXPECT_EQ(g.City, "Niteroi");
  EXPECT_EQ(g.ISP, geoip::kUnavailable);
  EXPECT_EQ(g.ASN, geoip::kUnavailable);

  LookupIP(path, "nonsense", &err);
  EXPECT_EQ(err, "lookup falhou: invalid IP address");

  LookupIP(path + ".missing", "8.8.8.8", &err);
  EXPECT_EQ(err.rfind("falha ao abrir DB: ", 0), 0u) << err;

  std::string junk = tempFile(std::string(5000, 'x'));
  LookupIP(junk, "8.8.8.8", &err);
  EXPECT_EQ(err.rfind("falha ao abrir DB: ", 0), 0u) << err;
  LookupIP("/tmp", "8.8.8.8", &err);  // a directory
  EXPECT_EQ(err.rfind("falha ao abrir DB: ", 0), 0u) << err;
  std::filesystem::remove(path);
  std::filesystem::remove(junk);
}

}  // namespace
}  // namespace corvane
