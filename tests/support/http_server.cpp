#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "net/http.h"
#include "base/text.h"

namespace corvane::testing {

std::string HttpRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (toLower(k) == toLower(name)) return v;
  return "";
}

HttpServer::HttpServer(Handler h, const KeyCert* tls, std::string bindAddr, int port)
    : handler_(std::move(h)), bind_(std::move(bindAddr)) {
  // TLS replies go through SSL_write, which cannot pass MSG_NOSIGNAL: a
  // client that gives up early must not kill the test binary.
  std::signal(SIGPIPE, SIG_IGN);
  bool v6 = bind_.find(':') != std::string::npos;
  listenFd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage ss{};
  socklen_t len;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, bind_.c_str(), &a->sin6_addr);
    len = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, bind_.c_str(), &a->sin_addr);
    len = sizeof(sockaddr_in);
  }
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(listenFd_, 64) != 0)
    throw std::runtime_error(std::string("test http server: ") + std::strerror(errno));
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len);
  port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  if (tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx, tls->certFile.c_str());
    SSL_CTX_use_PrivateKey_file(ctx, tls->keyFile.c_str(), SSL_FILETYPE_PEM);
    ctx_ = ctx;
  }
  acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
  stop_ = true;
  shutdown(listenFd_, SHUT_RDWR);
  close(listenFd_);
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& w : workers_)
    if (w.joinable()) w.join();
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpServer::url(const std::string& path) const {
  std::string host = bind_.find(':') != std::string::npos ? "[" + bind_ + "]" : bind_;
  return std::string(ctx_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_) + path;
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard<std::mutex> lk(mu_);
  return seen_;
}

void HttpServer::acceptLoop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lk(mu_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpServer::serve(int fd) {
  SSL* ssl = nullptr;
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (ctx_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      close(fd);
      return;
    }
  }
  auto rd = [&](char* b, int n) { return ssl ? SSL_read(ssl, b, n) : static_cast<int>(::read(fd, b, static_cast<size_t>(n))); };
  auto wr = [&](const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      int n = ssl ? SSL_write(ssl, s.data() + off, static_cast<int>(s.size() - off))
                  : static_cast<int>(::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL));
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  };
  std::string buf;
  char tmp[4096];
  size_t headerEnd;
  while ((headerEnd = buf.find("\r\n\r\n")) == std::string::npos) {
    int n = rd(tmp, sizeof tmp);
    if (n <= 0) break;
    buf.append(tmp, static_cast<size_t>(n));
  }
  if (headerEnd != std::string::npos) {
    HttpRequest req;
    auto lines = split(buf.substr(0, headerEnd), "\r\n");
    auto first = split(lines[0], " ");
    if (first.size() >= 2) {
      req.method = first[0];
      req.target = first[1];
    }
    for (size_t i = 1; i < lines.size(); ++i) {
      auto c = lines[i].find(':');
      if (c != std::string::npos) req.headers.emplace_back(lines[i].substr(0, c), trimSpace(lines[i].substr(c + 1)));
    }
    req.body = buf.substr(headerEnd + 4);
    long long want = 0;
    if (auto cl = req.header("Content-Length"); !cl.empty()) want = std::atoll(cl.c_str());
    while (static_cast<long long>(req.body.size()) < want) {
      int n = rd(tmp, sizeof tmp);
      if (n <= 0) break;
      req.body.append(tmp, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lk(mu_);
      seen_.push_back(req);
    }
    HttpReply rep = handler_(req);
    if (rep.delayMs > 0) {
      for (int waited = 0; waited < rep.delayMs && !stop_; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!rep.hangup) {
      std::string reason = rep.reason.empty() ? http::statusText(rep.status) : rep.reason;
      std::string out = "HTTP/1.1 " + std::to_string(rep.status) + " " + reason + "\r\n";
      bool hasLen = false;
      for (const auto& [k, v] : rep.headers) {
        out += k + ": " + v + "\r\n";
        if (toLower(k) == "content-length") hasLen = true;
      }
      if (!hasLen)
        out += "Content-Length: " +
               std::to_string(rep.declaredLength >= 0 ? rep.declaredLength : static_cast<long long>(rep.body.size())) +
               "\r\n";
      out += "Connection: close\r\n\r\n";
      if (req.method != "HEAD") out += rep.body;
      wr(out);
    }
  }
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  close(fd);
}

}  // namespace corvane::testing
