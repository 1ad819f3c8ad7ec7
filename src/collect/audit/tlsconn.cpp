#include "collect/audit/tlsconn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "net/dial.h"

namespace corvane::net {

Conn::~Conn() { close(); }

Conn::Conn(Conn&& o) noexcept { *this = std::move(o); }

Conn& Conn::operator=(Conn&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    ctx_ = o.ctx_;
    ssl_ = o.ssl_;
    deadline_ = o.deadline_;
    o.fd_ = -1;
    o.ctx_ = nullptr;
    o.ssl_ = nullptr;
  }
  return *this;
}

void Conn::close() {
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) ::close(fd_);
  ssl_ = nullptr;
  ctx_ = nullptr;
  fd_ = -1;
}

namespace {

int remainingMs(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000 ? 1'000'000 : static_cast<int>(left);
}

// Waits for events on fd until the deadline; false on time-out.
bool pollUntil(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    int ms = remainingMs(deadline);
    if (ms == 0) return false;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r == 0) continue;  // re-check the clock: poll may wake a little early
    if (errno != EINTR) return true;  // let the caller's syscall report it
  }
}

}  // namespace

bool Conn::dial(const std::string& host, int port, Clock::time_point deadline, std::string& err) {
  close();
  deadline_ = deadline;
  Dialed d = net::dial("tcp", host, port, Duration{0}, deadline);
  if (!d.err.empty()) {
    err = d.err;
    return false;
  }
  fd_ = d.fd.release();
  err.clear();
  return true;
}

bool Conn::waitFor(short events, std::string& err) {
  if (!pollUntil(fd_, events, deadline_)) {
    err = "i/o timeout";
    return false;
  }
  return true;
}

std::string Conn::sslError(int ret, const char* what) {
  int e = SSL_get_error(ssl_, ret);
  unsigned long code = ERR_peek_last_error();
  std::string msg;
  if (e == SSL_ERROR_SSL && ERR_GET_REASON(code) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
    long vr = SSL_get_verify_result(ssl_);
    msg = std::string("tls: failed to verify certificate: x509: ") + X509_verify_cert_error_string(vr);
  } else if (e == SSL_ERROR_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
    msg = "EOF";  // the peer closed mid-handshake
  } else if (e == SSL_ERROR_SSL && code != 0) {
    const char* r = ERR_reason_error_string(code);
    msg = std::string(what) + ": " + (r ? r : "unknown error");
  } else if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && errno == 0)) {
    msg = "EOF";
  } else if (e == SSL_ERROR_SYSCALL) {
    msg = std::string(what) + ": " + errnoText(errno);
  } else {
    msg = std::string(what) + ": error " + std::to_string(e);
  }
  ERR_clear_error();
  return msg;
}

long Conn::read(char* buf, size_t n, std::string& err) {
  if (fd_ < 0) {
    err = "use of closed network connection";
    return -1;
  }
  for (;;) {
    if (ssl_) {
      ERR_clear_error();
      errno = 0;
      int r = SSL_read(ssl_, buf, static_cast<int>(n > (1 << 30) ? (1 << 30) : n));
      if (r > 0) return r;
      int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_READ) {
        if (!waitFor(POLLIN, err)) return -1;
        continue;
      }
      if (e == SSL_ERROR_WANT_WRITE) {
        if (!waitFor(POLLOUT, err)) return -1;
        continue;
      }
      if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && errno == 0)) return 0;
      err = sslError(r, "read");
      return -1;
    }
    ssize_t r = ::recv(fd_, buf, n, 0);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(POLLIN, err)) return -1;
      continue;
    }
    err = "read: " + errnoText(errno);
    return -1;
  }
}

bool Conn::writeAll(std::string_view data, std::string& err) {
  if (fd_ < 0) {
    err = "use of closed network connection";
    return false;
  }
  while (!data.empty()) {
    if (ssl_) {
      ERR_clear_error();
      errno = 0;
      int r = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
      if (r > 0) {
        data.remove_prefix(static_cast<size_t>(r));
        continue;
      }
      int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        if (!waitFor(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, err)) return false;
        continue;
      }
      err = sslError(r, "write");
      return false;
    }
    ssize_t r = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (r >= 0) {
      data.remove_prefix(static_cast<size_t>(r));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(POLLOUT, err)) return false;
      continue;
    }
    err = "write: " + errnoText(errno);
    return false;
  }
  return true;
}

bool Conn::handshake(const TLSOptions& o, std::string& err) {
  if (fd_ < 0 || ssl_) {
    err = "no open plain connection";
    return false;
  }
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (!ctx_) {
    err = "tls: cannot create context";
    return false;
  }
  if (o.version != 0) {
    SSL_CTX_set_min_proto_version(ctx_, o.version);
    SSL_CTX_set_max_proto_version(ctx_, o.version);
  }
  // TLS 1.0/1.1 signatures use SHA-1/MD5, which any security level above
  // 0 refuses; without this such a server could never be seen at all.
  if (o.legacy) SSL_CTX_set_cipher_list(ctx_, "DEFAULT:@SECLEVEL=0");
  if (o.legacy && o.version == 0) SSL_CTX_set_min_proto_version(ctx_, TLS1_VERSION);
  if (o.verify) {
    if (X509_STORE* st = trustStore(o.caFile)) SSL_CTX_set_cert_store(ctx_, st);  // takes over our reference
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
  }
  ssl_ = SSL_new(ctx_);
  SSL_set_fd(ssl_, fd_);
  bool ip = isIPLiteral(o.serverName);
  if (!o.serverName.empty() && !ip) SSL_set_tlsext_host_name(ssl_, o.serverName.c_str());
  if (o.verify && !o.serverName.empty()) {
    X509_VERIFY_PARAM* p = SSL_get0_param(ssl_);
    if (ip) {
      X509_VERIFY_PARAM_set1_ip_asc(p, o.serverName.c_str());
    } else {
      X509_VERIFY_PARAM_set_hostflags(p, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      X509_VERIFY_PARAM_set1_host(p, o.serverName.c_str(), 0);
    }
  }
  for (;;) {
    ERR_clear_error();
    errno = 0;
    int r = SSL_connect(ssl_);
    if (r == 1) return true;
    int e = SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!waitFor(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, err)) break;
      continue;
    }
    err = sslError(r, "tls");
    break;
  }
  if (o.keepOnFailure) return false;
  SSL_free(ssl_);
  SSL_CTX_free(ctx_);
  ssl_ = nullptr;
  ctx_ = nullptr;
  return false;
}

X509_STORE* trustStore(const std::string& caFile) {
  static std::mutex mu;
  // Never destroyed: the stores live as long as the process.
  static auto* cache = new std::map<std::string, X509_STORE*>;
  const char* envFile = std::getenv("SSL_CERT_FILE");
  const char* envDir = std::getenv("SSL_CERT_DIR");
  std::string key = caFile.empty() ? std::string("\x01") + (envFile ? envFile : "") + "\x01" + (envDir ? envDir : "")
                                   : caFile;
  std::lock_guard<std::mutex> lk(mu);
  X509_STORE*& st = (*cache)[key];
  if (!st) {
    st = X509_STORE_new();
    if (!st) return nullptr;
    // A source that fails to load leaves an empty store: it trusts nothing,
    // which is what verification against it should report.
    if (caFile.empty()) {
      X509_STORE_set_default_paths(st);
    } else {
      X509_STORE_load_file(st, caFile.c_str());
    }
    ERR_clear_error();
  }
  X509_STORE_up_ref(st);
  return st;
}

LineReader::LineReader(Source src, size_t bufSize, size_t maxLine)
    : src_(std::move(src)), buf_(bufSize == 0 ? 1 : bufSize, '\0'), maxLine_(maxLine == 0 ? 1 : maxLine) {}

bool LineReader::readLine(std::string& line, std::string& err) {
  line.clear();
  err.clear();
  for (;;) {
    while (pos_ < end_) {
      char c = buf_[pos_++];
      line.push_back(c);
      if (c == '\n' || line.size() >= maxLine_) return true;
    }
    pos_ = end_ = 0;
    long n = src_(buf_.data(), buf_.size(), err);
    if (n <= 0) {
      if (n == 0 && err.empty()) err = "EOF";
      return false;
    }
    end_ = static_cast<size_t>(n) > buf_.size() ? buf_.size() : static_cast<size_t>(n);
  }
}

LineReader readerOn(Conn& c) {
  return LineReader([&c](char* b, size_t n, std::string& e) { return c.read(b, n, e); });
}

std::string tlsVersionString(int v) {
  switch (v) {
    case 0x0301: return "TLS 1.0";
    case 0x0302: return "TLS 1.1";
    case 0x0303: return "TLS 1.2";
    case 0x0304: return "TLS 1.3";
    default: return strf("0x%04x", static_cast<unsigned>(v) & 0xffffu);
  }
}

}  // namespace corvane::net
