#include "geoip/binreader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace corvane::geoip {

namespace {

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  bool read(uint64_t off, void* dst, size_t n) const override {
    if (off > size_ || n > size_ - off) return false;
    auto* p = static_cast<char*>(dst);
    while (n > 0) {
      ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(off));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      off += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

// Column of each field per database type (index = type 0..26; 0 = the
// edition does not carry the field). Column 1 is the range start.
constexpr int kCountryPos[27] = {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
constexpr int kRegionPos[27] = {0, 0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
constexpr int kCityPos[27] = {0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int kISPPos[27] = {0, 0, 3, 0, 5, 0, 7, 5, 7, 0, 8, 0, 9, 0, 9, 0, 9, 0, 9, 7, 9, 0, 9, 7, 9, 9, 9};

constexpr uint64_t kHeaderSize = 32;
constexpr uint64_t kIndexSize = 65536ull * 8;

uint32_t le32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// Bytes [pos1, pos1+len) (1-based start) lie inside a file of `size` bytes.
bool within(uint64_t pos1, uint64_t len, uint64_t size) { return pos1 >= 1 && pos1 - 1 <= size && len <= size - (pos1 - 1); }

}  // namespace

bool MemorySource::read(uint64_t off, void* dst, size_t n) const {
  if (off > b_.size() || n > b_.size() - off) return false;
  std::memcpy(dst, b_.data() + off, n);
  return true;
}

std::string BinReader::openFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "open " + path + ": " + errnoText(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = errno;
    ::close(fd);
    return "open " + path + ": " + (S_ISREG(st.st_mode) ? errnoText(e) : std::string("not a regular file"));
  }
  return open(std::make_unique<FileSource>(fd, static_cast<uint64_t>(st.st_size)));
}

std::string BinReader::open(std::unique_ptr<ByteSource> src) {
  src_ = std::move(src);
  unsigned char h[kHeaderSize];
  if (src_->size() < kHeaderSize || !src_->read(0, h, sizeof h)) {
    src_.reset();
    return "not an IP2Location BIN database: file too short";
  }
  auto fail = [&](const std::string& why) {
    src_.reset();
    return "not an IP2Location BIN database: " + why;
  };
  type_ = h[0];
  columns_ = h[1];
  int year = h[2];
  int product = h[29];
  if (type_ < 1 || type_ > 26) return fail(strf("unknown database type %d", type_));
  if (year >= 21 && product != 1) return fail(strf("product code %d", product));
  int needed = std::max({2, kCountryPos[type_], kRegionPos[type_], kCityPos[type_], kISPPos[type_]});
  if (columns_ < needed) return fail(strf("%d columns for database type %d", columns_, type_));
  uint64_t size = src_->size();
  v4_ = {le32(h + 5), le32(h + 9), le32(h + 21), static_cast<uint64_t>(columns_) * 4};
  v6_ = {le32(h + 13), le32(h + 17), le32(h + 25), static_cast<uint64_t>(columns_) * 4 + 12};
  if (v4_.count == 0 && v6_.count == 0) return fail("no address ranges");
  for (Table* t : {&v4_, &v6_}) {
    if (t->count == 0) continue;
    // The rows themselves must be inside the file; the boundary row after
    // the last one is checked when it is read.
    if (!within(t->base, t->count * t->rowSize, size)) return fail("address table outside the file");
    if (t->index != 0 && !within(t->index, kIndexSize, size)) return fail("index outside the file");
  }
  return "";
}

bool BinReader::u32(uint64_t pos1, uint32_t& v) const {
  unsigned char b[4];
  if (pos1 < 1 || !src_->read(pos1 - 1, b, 4)) return false;
  v = le32(b);
  return true;
}

bool BinReader::u128(uint64_t pos1, unsigned __int128& v) const {
  unsigned char b[16];
  if (pos1 < 1 || !src_->read(pos1 - 1, b, 16)) return false;
  v = 0;
  for (int i = 15; i >= 0; --i) v = (v << 8) | b[i];
  return true;
}

bool BinReader::str(uint64_t off0, std::string& s) const {
  unsigned char len;
  if (!src_->read(off0, &len, 1)) return false;
  s.assign(len, '\0');
  return len == 0 || src_->read(off0 + 1, s.data(), len);
}

std::string BinReader::fields(uint64_t row, bool v6, BinRecord& out) const {
  uint64_t extra = v6 ? 12 : 0;
  auto pointer = [&](int pos, uint32_t& p) { return u32(row + extra + 4 * static_cast<uint64_t>(pos - 1), p); };
  auto text = [&](int pos, std::string& dst, uint64_t shift) -> bool {
    if (pos == 0) {
      dst = kUnavailable;
      return true;
    }
    uint32_t p;
    return pointer(pos, p) && str(static_cast<uint64_t>(p) + shift, dst);
  };
  // The country pointer leads to the two-letter code; the long name follows
  // it three bytes on (length byte plus two letters).
  if (!text(kCountryPos[type_], out.CountryShort, 0) || !text(kCountryPos[type_], out.CountryLong, 3) ||
      !text(kRegionPos[type_], out.Region, 0) || !text(kCityPos[type_], out.City, 0) ||
      !text(kISPPos[type_], out.ISP, 0))
    return "corrupt database: record field outside the file";
  out.ASN = kUnavailable;
  return "";
}

std::string BinReader::search(const Table& t, bool v6, unsigned __int128 ip, BinRecord& out) const {
  if (t.count == 0) return v6 ? "IPv6 address missing in this database" : "IPv4 address missing in this database";
  int64_t low = 0, high = static_cast<int64_t>(t.count) - 1;
  if (t.index != 0) {
    uint64_t prefix = v6 ? static_cast<uint64_t>(ip >> 112) : static_cast<uint64_t>(ip >> 16);
    uint32_t lo, hi;
    if (!u32(t.index + prefix * 8, lo) || !u32(t.index + prefix * 8 + 4, hi)) return "corrupt database: index";
    low = std::max<int64_t>(low, lo);
    high = std::min<int64_t>(high, hi);
  }
  // The top address would fall after the last range start; the databases
  // count it in the last range.
  unsigned __int128 top = v6 ? ~static_cast<unsigned __int128>(0) : 0xffffffffu;
  if (ip == top) ip -= 1;
  while (low <= high) {
    int64_t mid = low + (high - low) / 2;
    uint64_t row = t.base + static_cast<uint64_t>(mid) * t.rowSize;
    unsigned __int128 from, to;
    if (v6) {
      if (!u128(row, from) || !u128(row + t.rowSize, to)) return "corrupt database: range outside the file";
    } else {
      uint32_t a, b;
      if (!u32(row, a) || !u32(row + t.rowSize, b)) return "corrupt database: range outside the file";
      from = a;
      to = b;
    }
    if (ip >= from && ip < to) return fields(row, v6, out);
    if (ip < from) high = mid - 1;
    else low = mid + 1;
  }
  return "address not found in database";
}

std::string BinReader::query(std::string_view ipText, BinRecord& out) const {
  if (!src_) return "database not open";
  std::string ip(ipText);
  in_addr a4{};
  in6_addr a6{};
  if (inet_pton(AF_INET, ip.c_str(), &a4) == 1) return search(v4_, false, ntohl(a4.s_addr), out);
  if (inet_pton(AF_INET6, ip.c_str(), &a6) != 1) return "invalid IP address";
  const unsigned char* b = a6.s6_addr;
  unsigned __int128 n = 0;
  for (int i = 0; i < 16; ++i) n = (n << 8) | b[i];
  auto v4At = [&](int off) { return static_cast<uint32_t>(b[off]) << 24 | b[off + 1] << 16 | b[off + 2] << 8 | b[off + 3]; };
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // Addresses that embed an IPv4 address are answered from the IPv4 table:
  // IPv4-mapped (::ffff:a.b.c.d), 6to4 (2002::/16) and Teredo (2001::/32,
  // client address stored inverted).
  if (std::memcmp(b, kMapped, 12) == 0) return search(v4_, false, v4At(12), out);
  if (b[0] == 0x20 && b[1] == 0x02) return search(v4_, false, v4At(2), out);
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0 && b[3] == 0) return search(v4_, false, ~v4At(12), out);
  return search(v6_, true, n, out);
}

}  // namespace corvane::geoip
