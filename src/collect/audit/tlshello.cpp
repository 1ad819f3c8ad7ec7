#include "collect/audit/tlshello.h"

#include <openssl/rand.h>

#include "collect/audit/tlsconn.h"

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

std::string buildClientHello(const HelloOptions& o) {
  const bool tls13 = o.version >= kTLS13;
  std::string ext;
  if (!o.serverName.empty() && !net::isIPLiteral(o.serverName) && o.serverName.size() < 256) {
    std::string list;
    list.push_back(0);  // host_name
    put16(list, static_cast<unsigned>(o.serverName.size()));
    list += o.serverName;
    std::string sni;
    put16(sni, static_cast<unsigned>(list.size()));
    sni += list;
    extension(ext, 0x0000, sni);
  }
  {
    // x25519, the NIST curves, x448, secp224r1, secp256k1, the brainpool
    // curves and the finite-field groups: a server must not refuse an
    // (EC)DHE suite only because we named no curve it has.
    std::string g;
    const unsigned groups[] = {0x001d, 0x0017, 0x0018, 0x0019, 0x001e, 0x0015, 0x0016,
                               0x001a, 0x001b, 0x001c, 0x0100, 0x0101, 0x0102};
    put16(g, sizeof groups / sizeof groups[0] * 2);
    for (unsigned v : groups) put16(g, v);
    extension(ext, 0x000a, g);
  }
  extension(ext, 0x000b, std::string("\x01\x00", 2));  // point formats: uncompressed
  if (o.version >= kTLS12) {
    // Every hash with ECDSA, EdDSA, RSA-PSS, PKCS#1 and DSA, SHA-1 last: a
    // server with an old certificate can only sign with what it has.
    std::string s;
    const unsigned algs[] = {0x0403, 0x0503, 0x0603, 0x0807, 0x0808, 0x0804, 0x0805, 0x0806,
                             0x0809, 0x080a, 0x080b, 0x0401, 0x0501, 0x0601, 0x0303, 0x0301,
                             0x0302, 0x0402, 0x0502, 0x0602, 0x0203, 0x0201, 0x0202};
    put16(s, sizeof algs / sizeof algs[0] * 2);
    for (unsigned v : algs) put16(s, v);
    extension(ext, 0x000d, s);
  }
  // Empty renegotiation_info: servers that insist on secure renegotiation
  // would otherwise refuse every suite for the wrong reason.
  extension(ext, 0xff01, std::string("\x00", 1));
  unsigned char random[96];  // client random, session id, key share
  if (RAND_bytes(random, sizeof random) != 1) {
    for (auto& b : random) b = 0x5a;
  }
  if (tls13) {
    std::string sv;
    sv.push_back(2);
    put16(sv, kTLS13);
    extension(ext, 0x002b, sv);
    // Any 32 bytes are a valid x25519 public key; the server answers its
    // ServerHello before it could notice that we hold no private key.
    std::string ks;
    put16(ks, 2 + 2 + 32);
    put16(ks, 0x001d);
    put16(ks, 32);
    ks.append(reinterpret_cast<const char*>(random + 64), 32);
    extension(ext, 0x0033, ks);
    extension(ext, 0x002d, std::string("\x01\x01", 2));  // psk_dhe_ke
  }

  std::string body;
  put16(body, tls13 ? kTLS12 : o.version);
  body.append(reinterpret_cast<const char*>(random), 32);
  if (tls13) {
    // A session id, as TLS 1.3 clients send for middlebox compatibility.
    body.push_back(32);
    body.append(reinterpret_cast<const char*>(random + 32), 32);
  } else {
    body.push_back(0);
  }
  put16(body, static_cast<unsigned>(o.suites.size() * 2));
  for (std::uint16_t v : o.suites) put16(body, v);
  body.push_back(1);  // one compression method: null
  body.push_back(0);
  // Some servers fail on a ClientHello of 256 to 511 bytes; browsers pad
  // such a hello past 512 bytes (padding extension), and so do we.
  size_t hsLen = 4 + body.size() + 2 + ext.size();
  if (hsLen >= 256 && hsLen < 512) {
    size_t pad = 512 - hsLen;
    pad = pad >= 4 ? pad - 4 : 0;
    extension(ext, 0x0015, std::string(pad, '\0'));
  }
  put16(body, static_cast<unsigned>(ext.size()));
  body += ext;

  std::string hs;
  hs.push_back(1);  // client_hello
  put24(hs, static_cast<unsigned>(body.size()));
  hs += body;

  std::string rec;
  rec.push_back(0x16);
  put16(rec, kTLS10);  // record version of a first flight, as clients send it
  put16(rec, static_cast<unsigned>(hs.size()));
  rec += hs;
  return rec;
}

std::string buildClientHello(std::uint16_t suite, const std::string& serverName) {
  HelloOptions o;
  o.suites = {suite};
  o.serverName = serverName;
  return buildClientHello(o);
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
      out.negotiated = out.version;
      // Extensions: a TLS 1.3 server names its version in supported_versions
      // and keeps 1.2 in legacy_version. A broken extension block is ignored.
      size_t p = 35 + sid + 3;
      if (b.size() >= p + 2) {
        size_t end = p + 2 + get16(b, p);
        if (end <= b.size()) {
          for (p += 2; p + 4 <= end;) {
            unsigned type = get16(b, p);
            size_t elen = get16(b, p + 2);
            if (p + 4 + elen > end) break;
            if (type == 0x002b && elen == 2) out.negotiated = static_cast<std::uint16_t>(get16(b, p + 4));
            p += 4 + elen;
          }
        }
      }
      return out;
    }
  }
  return out;
}

}  // namespace corvane::tlshello
