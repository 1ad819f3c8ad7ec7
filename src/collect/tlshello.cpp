#include "collect/tlshello.h"

#include <openssl/rand.h>

#include "collect/tlsconn.h"

namespace corvane::tlshello {

namespace {

void put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>((v >> 8) & 0xff));
  s.push_back(static_cast<char>(v & 0xff));
}

void put24(std::string& s, unsigned v) {
  s.push_back(static_cast<char>((v >> 16) & 0xff));
  put16(s, v & 0xffff);
}

void extension(std::string& out, unsigned type, const std::string& body) {
  put16(out, type);
  put16(out, static_cast<unsigned>(body.size()));
  out += body;
}

unsigned get16(std::string_view d, size_t i) {
  return (static_cast<unsigned char>(d[i]) << 8) | static_cast<unsigned char>(d[i + 1]);
}

// Largest record body TLS allows (2^14 plus expansion); anything larger is
// not a TLS server talking.
constexpr size_t kMaxRecord = 16384 + 2048;
// A ServerHello is small; a peer announcing more is not worth waiting for.
constexpr size_t kMaxHandshake = 64 * 1024;

}  // namespace

std::string buildClientHello(std::uint16_t suite, const std::string& serverName) {
  std::string ext;
  if (!serverName.empty() && !net::isIPLiteral(serverName) && serverName.size() < 256) {
    std::string list;
    list.push_back(0);  // host_name
    put16(list, static_cast<unsigned>(serverName.size()));
    list += serverName;
    std::string sni;
    put16(sni, static_cast<unsigned>(list.size()));
    sni += list;
    extension(ext, 0x0000, sni);
  }
  {
    // x25519, secp256r1, secp384r1, secp521r1
    std::string g;
    const unsigned groups[] = {0x001d, 0x0017, 0x0018, 0x0019};
    put16(g, sizeof groups / sizeof groups[0] * 2);
    for (unsigned v : groups) put16(g, v);
    extension(ext, 0x000a, g);
  }
  extension(ext, 0x000b, std::string("\x01\x00", 2));  // point formats: uncompressed
  {
    std::string s;
    const unsigned algs[] = {0x0403, 0x0503, 0x0603, 0x0804, 0x0805, 0x0806,
                             0x0401, 0x0501, 0x0601, 0x0203, 0x0201};
    put16(s, sizeof algs / sizeof algs[0] * 2);
    for (unsigned v : algs) put16(s, v);
    extension(ext, 0x000d, s);
  }
  // Empty renegotiation_info: servers that insist on secure renegotiation
  // would otherwise refuse every suite for the wrong reason.
  extension(ext, 0xff01, std::string("\x00", 1));

  std::string body;
  put16(body, 0x0303);
  unsigned char random[32];
  if (RAND_bytes(random, sizeof random) != 1) {
    for (auto& b : random) b = 0x5a;
  }
  body.append(reinterpret_cast<const char*>(random), sizeof random);
  body.push_back(0);  // no session id
  put16(body, 2);
  put16(body, suite);
  body.push_back(1);  // one compression method: null
  body.push_back(0);
  put16(body, static_cast<unsigned>(ext.size()));
  body += ext;

  std::string hs;
  hs.push_back(1);  // client_hello
  put24(hs, static_cast<unsigned>(body.size()));
  hs += body;

  std::string rec;
  rec.push_back(0x16);
  put16(rec, 0x0301);  // record version of a first flight, as clients send it
  put16(rec, static_cast<unsigned>(hs.size()));
  rec += hs;
  return rec;
}

Reply parseServerReply(std::string_view d) {
  Reply out;
  std::string hs;
  size_t pos = 0;
  while (pos + 5 <= d.size()) {
    unsigned char type = static_cast<unsigned char>(d[pos]);
    unsigned char major = static_cast<unsigned char>(d[pos + 1]);
    size_t len = get16(d, pos + 3);
    if (major != 3 || len == 0 || len > kMaxRecord) {
      out.status = Status::Malformed;
      return out;
    }
    if (type == 0x15) {
      if (d.size() < pos + 5 + 2) return out;  // NeedMore
      out.status = Status::Alert;
      out.alert = static_cast<unsigned char>(d[pos + 6]);
      return out;
    }
    if (type != 0x16) {
      out.status = Status::Malformed;
      return out;
    }
    if (pos + 5 + len > d.size()) return out;  // record not complete yet
    hs.append(d.substr(pos + 5, len));
    pos += 5 + len;
    if (hs.size() >= 4) {
      if (static_cast<unsigned char>(hs[0]) != 2) {
        out.status = Status::Malformed;
        return out;
      }
      size_t mlen = (static_cast<size_t>(static_cast<unsigned char>(hs[1])) << 16) | get16(hs, 2);
      if (mlen > kMaxHandshake) {
        out.status = Status::Malformed;
        return out;
      }
      if (hs.size() < 4 + mlen) continue;
      std::string_view b = std::string_view(hs).substr(4, mlen);
      // version(2) random(32) session_id_len(1) session_id cipher(2) compression(1)
      if (b.size() < 35) {
        out.status = Status::Malformed;
        return out;
      }
      size_t sid = static_cast<unsigned char>(b[34]);
      if (sid > 32 || b.size() < 35 + sid + 3) {
        out.status = Status::Malformed;
        return out;
      }
      out.status = Status::ServerHello;
      out.version = static_cast<std::uint16_t>(get16(b, 0));
      out.suite = static_cast<std::uint16_t>(get16(b, 35 + sid));
      return out;
    }
  }
  return out;
}

}  // namespace corvane::tlshello
