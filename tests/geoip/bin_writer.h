// Writes small IP2Location-format BIN databases (DB11 layout) for tests:
// header, 16-bit prefix indexes, IPv4 and IPv6 range tables, string area.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::testing {

using u128 = unsigned __int128;

struct BinRange {
  u128 from;  // first address of the range (IPv4 in the low 32 bits)
  std::string cc, country, region, city;
};

struct BinLayout {
  std::vector<BinRange> v4;  // sorted by `from`; the last range runs to the top
  std::vector<BinRange> v6;
  int type = 11;
  int columns = 8;
  bool index = true;
  int year = 24;
  int product = 1;
};

inline void putLE(std::string& b, size_t off, u128 v, int n) {
  if (b.size() < off + static_cast<size_t>(n)) b.resize(off + static_cast<size_t>(n));
  char* p = b.data() + off;
  for (int i = 0; i < n; ++i) p[i] = static_cast<char>(static_cast<unsigned char>(v >> (8 * i)));
}

inline u128 v4addr(int a, int b, int c, int d) {
  return (static_cast<u128>(a) << 24) | (static_cast<u128>(b) << 16) | (static_cast<u128>(c) << 8) | d;
}
// Address from its eight 16-bit groups.
inline u128 v6addr(std::initializer_list<unsigned> groups) {
  u128 v = 0;
  for (unsigned g : groups) v = (v << 16) | g;
  return v;
}

inline std::string buildBin(const BinLayout& s) {
  const size_t header = 64;
  const size_t indexSize = 65536 * 8;
  const size_t row4 = static_cast<size_t>(s.columns) * 4, row6 = row4 + 12;
  size_t pos = header;
  size_t idx4 = 0, idx6 = 0;
  if (s.index) {
    idx4 = pos;
    pos += indexSize;
    idx6 = pos;
    pos += indexSize;
  }
  size_t base4 = pos;
  pos += (s.v4.size() + (s.v4.empty() ? 0 : 1)) * row4;
  size_t base6 = pos;
  pos += (s.v6.size() + (s.v6.empty() ? 0 : 1)) * row6;
  std::string b(pos, '\0');

  auto addString = [&](const std::string& str) {
    size_t at = b.size();
    b.push_back(static_cast<char>(str.size()));
    b += str;
    return at;
  };
  auto writeTable = [&](const std::vector<BinRange>& rs, size_t base, size_t rowSize, bool v6) {
    int ipBytes = v6 ? 16 : 4;
    for (size_t i = 0; i < rs.size(); ++i) {
      size_t row = base + i * rowSize;
      putLE(b, row, rs[i].from, ipBytes);
      // The short code sits in a fixed three-byte slot (length + two
      // letters, padded): readers find the long name three bytes on.
      size_t country = b.size();
      std::string cc = rs[i].cc.substr(0, 2);
      b.push_back(static_cast<char>(cc.size()));
      b += cc;
      b.append(2 - cc.size(), '\0');
      addString(rs[i].country);
      size_t region = addString(rs[i].region);
      size_t city = addString(rs[i].city);
      size_t f = row + ipBytes;
      putLE(b, f, country, 4);
      if (s.columns >= 3) putLE(b, f + 4, region, 4);
      if (s.columns >= 4) putLE(b, f + 8, city, 4);
    }
    // Boundary row: the end of the last range.
    u128 top = v6 ? ~static_cast<u128>(0) : 0xffffffffu;
    putLE(b, base + rs.size() * rowSize, top, ipBytes);
  };
  if (!s.v4.empty()) writeTable(s.v4, base4, row4, false);
  if (!s.v6.empty()) writeTable(s.v6, base6, row6, true);

  auto rowOf = [](const std::vector<BinRange>& rs, u128 ip) {
    size_t i = 0;
    while (i + 1 < rs.size() && rs[i + 1].from <= ip) ++i;
    return i;
  };
  if (s.index) {
    for (uint32_t p = 0; p < 65536; ++p) {
      if (!s.v4.empty()) {
        putLE(b, idx4 + p * 8, rowOf(s.v4, static_cast<u128>(p) << 16), 4);
        putLE(b, idx4 + p * 8 + 4, rowOf(s.v4, (static_cast<u128>(p) << 16) | 0xffff), 4);
      }
      if (!s.v6.empty()) {
        putLE(b, idx6 + p * 8, rowOf(s.v6, static_cast<u128>(p) << 112), 4);
        putLE(b, idx6 + p * 8 + 4, rowOf(s.v6, (static_cast<u128>(p) << 112) | ((static_cast<u128>(1) << 112) - 1)), 4);
      }
    }
  }
  b[0] = static_cast<char>(s.type);
  b[1] = static_cast<char>(s.columns);
  b[2] = static_cast<char>(s.year);
  b[3] = 12;
  b[4] = 1;
  putLE(b, 5, s.v4.size(), 4);
  putLE(b, 9, s.v4.empty() ? 0 : base4 + 1, 4);
  putLE(b, 13, s.v6.size(), 4);
  putLE(b, 17, s.v6.empty() ? 0 : base6 + 1, 4);
  putLE(b, 21, s.index ? idx4 + 1 : 0, 4);
  putLE(b, 25, s.index ? idx6 + 1 : 0, 4);
  b[29] = static_cast<char>(s.product);
  putLE(b, 31, b.size(), 4);
  return b;
}

// A small world used by several tests.
inline BinLayout sampleLayout() {
  BinLayout s;
  s.v4 = {
      {0, "-", "-", "-", "-"},
      {v4addr(8, 8, 8, 0), "US", "United States of America", "California", "Mountain View"},
      {v4addr(8, 8, 9, 0), "-", "-", "-", "-"},
      {v4addr(177, 0, 0, 0), "BR", "Brazil", "Sao Paulo", "Sao Paulo"},
      {v4addr(178, 0, 0, 0), "-", "-", "-", "-"},
      {v4addr(200, 160, 0, 0), "BR", "Brazil", "Rio de Janeiro", "Niteroi"},
      {v4addr(200, 161, 0, 0), "-", "-", "-", "-"},
      {v4addr(255, 255, 255, 0), "ZZ", "Top", "Top", "Top"},
  };
  s.v6 = {
      {0, "-", "-", "-", "-"},
      {v6addr({0x2804, 0, 0, 0, 0, 0, 0, 0}), "BR", "Brazil", "Parana", "Curitiba"},
      {v6addr({0x2805, 0, 0, 0, 0, 0, 0, 0}), "-", "-", "-", "-"},
  };
  return s;
}

}  // namespace corvane::testing
