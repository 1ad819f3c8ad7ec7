// Our reader of IP2Location BIN geolocation databases. Every offset taken
// from the file is checked against the file size before it is used, so a
// truncated or hostile file gives an error, never a read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::geoip {

// Random access to the database bytes (a file, or memory in tests/fuzzing).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly n bytes at offset off (0-based); false when they are not
  // all there or the read fails.
  virtual bool read(uint64_t off, void* dst, size_t n) const = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : b_(bytes) {}
  uint64_t size() const override { return b_.size(); }
  bool read(uint64_t off, void* dst, size_t n) const override;

 private:
  std::string_view b_;  // not owned
};

// Returned for the fields the database edition does not carry (ISP and AS
// number with the DB11 edition).
inline constexpr const char* kUnavailable = "parameter unavailable in this database edition";

struct BinRecord {
  std::string CountryShort;
  std::string CountryLong;
  std::string Region;
  std::string City;
  std::string ISP;
  std::string ASN;
};

class BinReader {
 public:
  // Reads and validates the header; "" or an error text.
  std::string open(std::unique_ptr<ByteSource> src);
  // Opens a file by path (the file descriptor lives as long as the reader).
  std::string openFile(const std::string& path);
  // Looks one IPv4 or IPv6 address (text) up; "" or an error text.
  std::string query(std::string_view ip, BinRecord& out) const;
  void close() { src_.reset(); }

 private:
  struct Table {
    uint64_t count = 0;
    uint64_t base = 0;   // 1-based position of the first row
    uint64_t index = 0;  // 1-based position of the 16-bit prefix index, 0 = none
    uint64_t rowSize = 0;
  };
  bool u32(uint64_t pos1, uint32_t& v) const;
  bool u128(uint64_t pos1, unsigned __int128& v) const;
  bool str(uint64_t off0, std::string& s) const;
  std::string search(const Table& t, bool v6, unsigned __int128 ip, BinRecord& out) const;
  std::string fields(uint64_t row, bool v6, BinRecord& out) const;

  std::unique_ptr<ByteSource> src_;
  int type_ = 0;
  int columns_ = 0;
  Table v4_, v6_;
};

}  // namespace corvane::geoip
