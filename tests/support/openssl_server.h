// Test servers for the TLS probes: `openssl s_server` child processes on a
// free loopback port with chosen versions, ciphers and certificates, and a
// small threaded TCP server whose per-connection handler is the test's own
// (line protocols with STARTTLS, hand-written ServerHello replies).
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace corvane::testing {

int freeLoopbackPort();

// Runs a command line and fails the calling test when it exits non-zero.
bool runQuiet(const std::vector<std::string>& argv);

class SServer {
 public:
  // Extra arguments after "s_server -accept 127.0.0.1:<port> -www".
  explicit SServer(const std::vector<std::string>& args);
  ~SServer();
  SServer(const SServer&) = delete;
  SServer& operator=(const SServer&) = delete;
  int port() const { return port_; }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool ready_ = false;
};

// One accepted connection, blocking I/O, optionally upgraded to TLS.
class Peer {
 public:
  Peer(int fd, SSL_CTX* ctx) : fd_(fd), ctx_(ctx) {}
  ~Peer();
  bool send(const std::string& s);
  // One line without its "\r\n"; false on EOF/error.
  bool readLine(std::string& line);
  std::string readRaw(size_t max);  // whatever arrives first
  bool startTLS();                  // server handshake with the server's context
  int fd() const { return fd_; }

 private:
  int fd_;
  SSL_CTX* ctx_;
  SSL* ssl_ = nullptr;
  std::string pending_;
};

class TCPServer {
 public:
  using Handler = std::function<void(Peer&)>;
  // ctx may be null (no TLS); implicitTLS starts TLS before the handler.
  TCPServer(Handler h, SSL_CTX* ctx = nullptr, bool implicitTLS = false);
  ~TCPServer();
  int port() const { return port_; }

 private:
  Handler handler_;
  SSL_CTX* ctx_;
  bool implicit_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

// Server context with that certificate and key (files in PEM).
SSL_CTX* serverContext(const std::string& certFile, const std::string& keyFile);

}  // namespace corvane::testing
