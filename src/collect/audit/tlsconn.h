// TCP connections with deadlines, OpenSSL client handshakes on them, and a
// bounded line reader: the plumbing shared by the TLS audit and the mail
// probes. Error texts follow the layered "dial tcp ADDR: connect: ..." form
// so that shortenDialError keeps only the most specific part.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/json_writer.h"  // Duration
#include "net/ip.h"

namespace corvane::net {

using Clock = std::chrono::steady_clock;

// A TCP connection (optionally upgraded to TLS) whose reads, writes and
// handshakes all stop at one deadline. Closing is automatic.
class Conn {
 public:
  Conn() = default;
  ~Conn();
  Conn(Conn&& o) noexcept;
  Conn& operator=(Conn&& o) noexcept;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Connects to host:port before the deadline through the one dialer; on
  // failure returns false with its error ("dial tcp ADDR: connect: <reason>",
  // "dial tcp: lookup <host>: no such host", ...).
  bool dial(const std::string& host, int port, Clock::time_point deadline, std::string& err);

  void setDeadline(Clock::time_point d) { deadline_ = d; }
  void setDeadlineIn(Duration d) { deadline_ = Clock::now() + d; }

  // >0 bytes read, 0 on end of stream, -1 on error (err set).
  long read(char* buf, size_t n, std::string& err);
  bool writeAll(std::string_view data, std::string& err);

  struct TLSOptions {
    int version = 0;        // pin min and max to this (TLS1_VERSION ...), 0 = library defaults
    bool verify = false;    // check chain and host name
    std::string serverName; // SNI (skipped for IP literals) and verified name
    std::string caFile;     // trust store override; "" = system store (SSL_CERT_FILE honoured)
    bool legacy = false;    // @SECLEVEL=0, needed to speak TLS 1.0/1.1 at all; without
                            // a pinned version it also allows every version from TLS 1.0
    // A failed handshake keeps the TLS state (isTLS() true) so that the
    // caller can still read what the server sent, such as its certificates
    // when it then asked for a client certificate we do not have.
    bool keepOnFailure = false;
  };
  // Client handshake on the open connection, bounded by the deadline.
  bool handshake(const TLSOptions& o, std::string& err);

  bool isTLS() const { return ssl_ != nullptr; }
  SSL* ssl() const { return ssl_; }
  void close();

 private:
  bool waitFor(short events, std::string& err);
  std::string sslError(int ret, const char* what);

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  Clock::time_point deadline_ = Clock::time_point::max();
};

// Reads lines ending in '\n' from a byte source through a buffer of the
// given size. A line grows past the buffer (as a growing string reader
// does) but never past maxLine: a peer that streams bytes without a newline
// cannot make us hold more than that; the first maxLine bytes are then
// returned as a line of their own.
class LineReader {
 public:
  // Fills up to n bytes: >0 read, 0 end of stream, -1 error (err set).
  using Source = std::function<long(char*, size_t, std::string&)>;
  explicit LineReader(Source src, size_t bufSize = 4096, size_t maxLine = 64 * 1024);
  // True with a complete line (newline included, or maxLine bytes); false
  // on end of stream or error, with what was read so far in `line`.
  bool readLine(std::string& line, std::string& err);

 private:
  Source src_;
  std::string buf_;
  size_t pos_ = 0, end_ = 0;
  size_t maxLine_;
};

LineReader readerOn(Conn& c);

// The trusted roots: the file given, or the system store (honouring
// SSL_CERT_FILE / SSL_CERT_DIR). Loaded once per distinct source and
// shared, because parsing the system bundle costs far more than a
// loopback handshake. The caller owns one reference (X509_STORE_free).
X509_STORE* trustStore(const std::string& caFile);

// "TLS 1.0" ... "TLS 1.3", or "0x%04x" for any other version number.
std::string tlsVersionString(int v);

}  // namespace corvane::net
