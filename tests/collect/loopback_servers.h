// Small servers on loopback for the socket-probe tests: a UDP responder
// driven by a callback, TCP listeners (accepting, or silent because their
// accept queue is full), and a helper that runs code in a private network
// namespace where only `lo` exists.
#pragma once

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

inline int bindLoopback(int type, bool v6, int backlog = 16, int port = 0) {
  int fd = ::socket(v6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage ss{};
  socklen_t len;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    a->sin6_port = htons(static_cast<uint16_t>(port));
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *a;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) throw std::runtime_error("bind");
  if (type == SOCK_STREAM && ::listen(fd, backlog) != 0) throw std::runtime_error("listen");
  return fd;
}

inline int boundPort(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

inline std::string peerText(const sockaddr_storage& ss) {
  char buf[INET6_ADDRSTRLEN] = {};
  int port;
  if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
    return "[" + std::string(buf) + "]:" + std::to_string(port);
  }
  auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
  inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
  port = ntohs(a->sin_port);
  return std::string(buf) + ":" + std::to_string(port);
}

// Answers each datagram with what the handler returns; nullopt stays silent.
// The handler also sees the sender, so a STUN responder can mirror it.
class UdpResponder {
 public:
  using Handler = std::function<std::optional<std::string>(const std::string& req, const sockaddr_storage& from)>;
  // A fixed port (53 inside a test's own namespace) where a client cannot be
  // told which port to use; 0 takes any free one.
  explicit UdpResponder(Handler h, bool v6 = false, int port = 0)
      : h_(std::move(h)), fd_(bindLoopback(SOCK_DGRAM, v6, 16, port)) {
    port_ = boundPort(fd_);
    th_ = std::thread([this] { loop(); });
  }
  ~UdpResponder() {
    stop_ = true;
    th_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lk(mu_);
    return reqs_;
  }

 private:
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[2048];
      sockaddr_storage from{};
      socklen_t fl = sizeof from;
      ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n < 0) continue;
      std::string req(buf, static_cast<size_t>(n));
      {
        std::lock_guard<std::mutex> lk(mu_);
        reqs_.push_back(req);
      }
      if (auto rep = h_(req, from)) ::sendto(fd_, rep->data(), rep->size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
    }
  }
  Handler h_;
  int fd_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> reqs_;
  std::thread th_;
};

// Accepts and closes every connection.
class TcpListener {
 public:
  explicit TcpListener(bool v6 = false) : fd_(bindLoopback(SOCK_STREAM, v6)) {
    port_ = boundPort(fd_);
    th_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) ::close(c);
      }
    });
  }
  ~TcpListener() {
    stop_ = true;
    th_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread th_;
};

// A listener that never accepts, with its one-slot queue already taken:
// further SYNs are dropped, so connecting to it hangs until the caller's
// limit, the loopback stand-in for an address routed to nothing.
class SilentTcpPort {
 public:
  explicit SilentTcpPort(bool v6 = false) : fd_(bindLoopback(SOCK_STREAM, v6, 0)) {
    port_ = boundPort(fd_);
    filler_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len);
    ::connect(filler_, reinterpret_cast<sockaddr*>(&ss), len);
  }
  ~SilentTcpPort() {
    ::close(filler_);
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_;
  int filler_ = -1;
  int port_ = 0;
};

// A port on which nothing listens (bound, then closed).
inline int closedTcpPort(bool v6 = false) {
  int fd = bindLoopback(SOCK_STREAM, v6);
  int p = boundPort(fd);
  ::close(fd);
  return p;
}

// The question of a DNS query: its name, and the offset of the zero byte
// that ends the name (its type and class follow); nullopt when cut short.
inline std::optional<std::pair<std::string, size_t>> dnsQuestion(const std::string& q) {
  if (q.size() < 17) return std::nullopt;
  size_t i = 12;
  std::string name;
  while (i < q.size() && q[i] != 0) {
    size_t len = static_cast<uint8_t>(q[i]);
    if (!name.empty()) name += '.';
    name += q.substr(i + 1, len);
    i += len + 1;
  }
  if (i + 5 > q.size()) return std::nullopt;
  return std::make_pair(name, i);
}

// A DNS server for the AAAA path: known names get their AAAA records, a name
// listed with no records gets an empty NOERROR answer, the rest NXDOMAIN. It
// records every question type it was asked.
using Zone = std::map<std::string, std::vector<std::string>>;

class AAAAServer {
 public:
  explicit AAAAServer(std::map<std::string, std::vector<std::string>> zone, bool silent = false)
      : zone_(std::move(zone)),
        srv_([this, silent](const std::string& q, const sockaddr_storage&) -> std::optional<std::string> {
          if (silent) return std::nullopt;
          return answer(q);
        }) {}
  std::string servers() const { return "127.0.0.1:" + std::to_string(srv_.port()); }
  std::vector<int> qtypes() {
    std::lock_guard<std::mutex> lk(mu_);
    return qtypes_;
  }

 private:
  std::optional<std::string> answer(const std::string& q) {
    auto parsed = dnsQuestion(q);
    if (!parsed) return std::nullopt;
    const auto& [name, i] = *parsed;
    int qtype = (static_cast<uint8_t>(q[i + 1]) << 8) | static_cast<uint8_t>(q[i + 2]);
    {
      std::lock_guard<std::mutex> lk(mu_);
      qtypes_.push_back(qtype);
    }
    std::string question = q.substr(12, i + 5 - 12);
    auto it = zone_.find(name);
    std::vector<std::string> addrs;
    if (it != zone_.end() && qtype == 28) addrs = it->second;
    std::string r = q.substr(0, 2);
    r += (it == zone_.end()) ? std::string("\x81\x83", 2) : std::string("\x81\x80", 2);
    r += std::string("\x00\x01\x00", 3) + static_cast<char>(addrs.size()) + std::string(4, '\0');
    r += question;
    for (const auto& a : addrs) {
      uint8_t raw[16];
      inet_pton(AF_INET6, a.c_str(), raw);
      r += std::string("\xc0\x0c\x00\x1c\x00\x01\x00\x00\x00\x3c\x00\x10", 12);
      r += std::string(reinterpret_cast<char*>(raw), 16);
    }
    return r;
  }
  std::map<std::string, std::vector<std::string>> zone_;
  std::mutex mu_;
  std::vector<int> qtypes_;
  UdpResponder srv_;
};

// Runs fn in a forked child inside a new network namespace holding only an
// up `lo`; returns what fn returned. Nothing sent there can leave the
// machine: the namespace has no other interface and no route. Each pair of
// `binds` mounts a test file over a system file (e.g. /etc/hosts) in a
// private mount namespace of the child.
inline std::string runInNetns(const std::function<std::string()>& fn,
                              const std::vector<std::pair<std::string, std::string>>& binds = {}) {
  int pfd[2];
  if (pipe(pfd) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    ::close(pfd[0]);
    std::string out;
    bool ok = unshare(CLONE_NEWNET | (binds.empty() ? 0 : CLONE_NEWNS)) == 0;
    if (ok && !binds.empty()) ok = mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    for (const auto& [src, dst] : binds)
      if (ok) ok = mount(src.c_str(), dst.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!ok) {
      out = "namespace set-up failed";
    } else {
      int s = ::socket(AF_INET, SOCK_DGRAM, 0);
      ifreq ifr{};
      std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
      ioctl(s, SIOCGIFFLAGS, &ifr);
      ifr.ifr_flags |= IFF_UP;
      ioctl(s, SIOCSIFFLAGS, &ifr);
      ::close(s);
      out = fn();
    }
    size_t off = 0;
    while (off < out.size()) {
      ssize_t w = ::write(pfd[1], out.data() + off, out.size() - off);
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
    ::close(pfd[1]);
    _exit(0);
  }
  ::close(pfd[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pfd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(pfd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return out;
}

}  // namespace corvane::testing
