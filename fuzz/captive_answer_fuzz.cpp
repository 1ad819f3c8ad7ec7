// The answer to the captive-portal check, whatever a network in between
// sends: the input is the raw bytes a loopback server answers the check's
// request with before closing, read through libcurl, the header callback
// and the verdict, as in a run. The verdict must agree with the status it
// reports, and a plain well-formed head must give its own status.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/text.h"
#include "collect/web/connectivity.h"

namespace {

// The answering side: one server thread for the whole run, serving one
// connection at a time with the answer of the input being run. The check
// makes one connection per run; the answer is taken when it is accepted,
// so it is the one set before that run.
class Server {
 public:
  Server() {
    // Only loopback: no proxy from the environment may take the request.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(v);
    setenv("no_proxy", "*", 1);
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      std::abort();
    port_ = ntohs(a.sin_port);
    std::thread([this] {
      for (;;) serveOne();
    }).detach();
  }
  int port() const { return port_; }
  void answerWith(std::string a) {
    std::lock_guard<std::mutex> lk(mu_);
    answer_ = std::move(a);
  }

 private:
  // The request head is read, the answer sent, then this side closes and
  // waits for the client to close. The time limit only keeps a lost client
  // from holding the run up.
  void serveOne() {
    int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    std::string answer;
    {
      std::lock_guard<std::mutex> lk(mu_);
      answer = answer_;
    }
    timeval tv{10, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string req;
    char buf[4096];
    while (req.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    for (size_t off = 0; off < answer.size();) {
      ssize_t n = send(c, answer.data() + off, answer.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    shutdown(c, SHUT_WR);
    while (recv(c, buf, sizeof buf, 0) > 0) {
    }
    linger hard{1, 0};  // no TIME_WAIT left behind per run
    setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::string answer_;
};

// A complete head that any HTTP/1.x client reads the same way: status line
// with a final code, plain "Name: value" headers that do not govern
// framing, the connection or redirects, the blank line, and nothing after.
bool plainHead(const std::string& a, int& status) {
  if (a.size() > 2048 || a.size() < 16 || !corvane::endsWith(a, "\r\n\r\n")) return false;
  auto printable = [](std::string_view s) {
    for (char c : s)
      if (c < ' ' || c > '~') return false;
    return true;
  };
  auto lines = corvane::split(std::string_view(a).substr(0, a.size() - 4), "\r\n");
  const std::string& st = lines[0];
  if ((!corvane::startsWith(st, "HTTP/1.1 ") && !corvane::startsWith(st, "HTTP/1.0 ")) || st.size() < 12 ||
      st[9] < '2' || st[9] > '5' || st[10] < '0' || st[10] > '9' || st[11] < '0' || st[11] > '9' ||
      (st.size() > 12 && st[12] != ' ') || !printable(st))
    return false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& h = lines[i];
    size_t colon = h.find(": ");
    if (colon == 0 || colon == std::string::npos || !printable(h)) return false;
    std::string name = corvane::toLower(h.substr(0, colon));
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos) return false;
    for (const char* framing : {"content-length", "transfer-encoding", "content-encoding", "location", "connection",
                                "upgrade", "trailer", "keep-alive", "proxy-"})
      if (corvane::startsWith(name, framing)) return false;
  }
  status = std::stoi(st.substr(9, 3));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  static Server* server = new Server;  // lives for the whole run, as its thread
  std::string answer(reinterpret_cast<const char*>(data), size);
  std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/generate_204";
  server->answerWith(answer);
  CaptivePortalResult r = detectCaptivePortal(url, std::chrono::seconds(10));

  if (r.Endpoint != url || r.Note.empty()) __builtin_trap();
  if (r.Status == 0 && (r.Detected || !startsWith(r.Note, "sem internet ou DNS falhou: "))) __builtin_trap();
  // A redirect is the portal's answer itself (it is never followed); a
  // page is one only as HTML; the expected empty answer never is.
  bool redirect = r.Status == 301 || r.Status == 302 || r.Status == 303 || r.Status == 307 || r.Status == 308;
  if (redirect != (r.Detected && r.Status != 200)) __builtin_trap();
  if (r.Detected && r.Status == 200 && toLower(answer).find("text/html") == std::string::npos) __builtin_trap();
  if (r.Status == 204 && r.Detected) __builtin_trap();
  int want = 0;
  if (plainHead(answer, want) && r.Status != want) __builtin_trap();
  return 0;
}
