#include "base/http_session.h"

#include <curl/curl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/text.h"

namespace corvane::http {

namespace {

struct Exchange {
  const Request* req;
  const TransferHooks* hooks;
  Response* resp;
  long long sent = 0;
  bool stoppedAtCap = false;
  bool abortedByHook = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  size_t len = size * n;
  x->resp->bodyBytes += static_cast<long long>(len);
  if (x->hooks->onBody) x->hooks->onBody(std::string_view(data, len));
  if (x->req->discardBody) {
    if (x->req->maxBody >= 0 && x->resp->bodyBytes >= x->req->maxBody) {
      x->stoppedAtCap = true;
      return 0;
    }
    return len;
  }
  if (x->req->maxBody >= 0) {
    long long room = x->req->maxBody - static_cast<long long>(x->resp->body.size());
    size_t take = std::min<size_t>(len, static_cast<size_t>(std::max<long long>(0, room)));
    x->resp->body.append(data, take);
    if (take < len || static_cast<long long>(x->resp->body.size()) >= x->req->maxBody) {
      x->resp->truncated = take < len;
      x->stoppedAtCap = true;
      return 0;
    }
    return len;
  }
  x->resp->body.append(data, len);
  return len;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  size_t len = size * n;
  std::string line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (startsWith(line, "HTTP/")) {
    x->resp->headers.clear();
    x->resp->reason.clear();
    auto parts = split(line, " ");
    if (parts.size() >= 3) {
      std::vector<std::string> rest(parts.begin() + 2, parts.end());
      x->resp->reason = join(rest, " ");
    }
    return len;
  }
  auto colon = line.find(':');
  if (colon != std::string::npos && colon > 0)
    x->resp->headers.emplace_back(line.substr(0, colon), trimSpace(line.substr(colon + 1)));
  return len;
}

// The generated upload body: a fixed pattern that no link compresses
// well, repeated.
const std::string& uploadPattern() {
  static const std::string p = [] {
    std::string s(64 * 1024, '\0');
    unsigned x = 2463534242u;
    for (auto& c : s) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    return s;
  }();
  return p;
}

size_t onRead(char* buf, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  long long left = x->hooks->generatedBody - x->sent;
  if (left <= 0) return 0;
  const std::string& p = uploadPattern();
  size_t off = static_cast<size_t>(x->sent % static_cast<long long>(p.size()));
  size_t take = std::min({size * n, p.size() - off, static_cast<size_t>(left)});
  std::memcpy(buf, p.data() + off, take);
  x->sent += static_cast<long long>(take);
  if (x->hooks->onSent) x->hooks->onSent(x->sent);
  return take;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* x = static_cast<Exchange*>(user);
  if (x->req->stop.stop_requested()) return 1;
  if (x->hooks->keepGoing && !x->hooks->keepGoing()) {
    x->abortedByHook = true;
    return 1;
  }
  return 0;
}

curl_socket_t onOpenSocket(void* slot, curlsocktype purpose, curl_sockaddr* a) {
  curl_socket_t fd = socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
  if (fd >= 0 && purpose == CURLSOCKTYPE_IPCXN) *static_cast<int*>(slot) = fd;
  return fd;
}

int onCloseSocket(void* slot, curl_socket_t fd) {
  if (*static_cast<int*>(slot) == fd) *static_cast<int*>(slot) = -1;
  return close(fd);
}

Duration infoTime(CURL* c, CURLINFO info) {
  curl_off_t us = 0;
  curl_easy_getinfo(c, info, &us);
  return std::chrono::microseconds(us);
}

}  // namespace

Session::Session() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  handle_ = curl_easy_init();
}

Session::~Session() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

Response Session::perform(const Request& req, const TransferHooks& hooks) {
  Response resp;
  auto* c = static_cast<CURL*>(handle_);
  if (!c) {
    resp.error = "http: cannot create client";
    return resp;
  }
  // Options go back to their defaults; the open connection, the DNS cache
  // and the TLS session cache stay with the handle.
  curl_easy_reset(c);
  Exchange x{&req, &hooks, &resp};
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A connection keeps the close callback it was opened with, so the slot
  // (a member of this session, which outlives its connections) stays right.
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &socket_);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &socket_);
  // HTTP/1.1: one TCP connection per session, so parallel sessions are
  // parallel connections and the kernel counters belong to this transfer.
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  if (req.timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, toMillis(req.timeout))));
  if (req.connectTimeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, toMillis(req.connectTimeout))));
  if (req.userAgent) curl_easy_setopt(c, CURLOPT_USERAGENT, req.userAgent->c_str());
  if (req.followRedirects) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(req.maxRedirects));
  }
  if (!req.verifyTLS) {
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) curl_easy_setopt(c, CURLOPT_CAINFO, f);
  if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) curl_easy_setopt(c, CURLOPT_CAPATH, d);

  if (hooks.generatedBody >= 0) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(c, CURLOPT_READDATA, &x);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hooks.generatedBody));
    if (req.method == "PUT") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
  } else if (req.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (req.method == "POST" || req.method == "PUT") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    if (req.method == "PUT") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
  } else if (req.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  curl_slist* hdrs = nullptr;
  for (const auto& [k, v] : req.headers) hdrs = curl_slist_append(hdrs, (k + ": " + v).c_str());
  hdrs = curl_slist_append(hdrs, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, hdrs);

  CURLcode rc = curl_easy_perform(c);
  long status = 0, connects = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
  opened_ += connects;
  resp.status = static_cast<int>(status);
  char* eff = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) resp.effectiveURL = eff;
  char* redir = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &redir) == CURLE_OK && redir) resp.redirectURL = redir;
  resp.timings.dnsDone = infoTime(c, CURLINFO_NAMELOOKUP_TIME_T);
  resp.timings.connectDone = infoTime(c, CURLINFO_CONNECT_TIME_T);
  resp.timings.tlsDone = infoTime(c, CURLINFO_APPCONNECT_TIME_T);
  resp.timings.firstByte = infoTime(c, CURLINFO_STARTTRANSFER_TIME_T);
  resp.timings.total = infoTime(c, CURLINFO_TOTAL_TIME_T);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && x.stoppedAtCap)) {
    if (x.abortedByHook) resp.error = "aborted";
    else if (rc == CURLE_ABORTED_BY_CALLBACK) resp.error = "context canceled";
    else resp.error = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
  }
  if (resp.error.empty() && resp.reason.empty()) resp.reason = statusText(resp.status);
  resp.location = resp.header("Location");
  // Nothing of this exchange (callbacks, buffers, header list) may outlive
  // it in the handle; the connection stays.
  curl_easy_reset(c);
  curl_slist_free_all(hdrs);
  return resp;
}

TcpCounters Session::tcpCounters() const {
  TcpCounters t;
  auto* c = static_cast<CURL*>(handle_);
  curl_socket_t s = socket_;
  if (s < 0 && (!c || curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &s) != CURLE_OK || s == CURL_SOCKET_BAD)) return t;
  tcp_info ti{};
  socklen_t len = sizeof ti;
  if (getsockopt(s, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0) return t;
  // Older kernels fill a shorter record; the byte counters are then absent.
  if (len < offsetof(tcp_info, tcpi_bytes_received) + sizeof ti.tcpi_bytes_received) return t;
  t.ok = true;
  t.bytesAcked = static_cast<long long>(ti.tcpi_bytes_acked);
  t.bytesReceived = static_cast<long long>(ti.tcpi_bytes_received);
  t.rtt = std::chrono::microseconds(ti.tcpi_rtt);
  return t;
}

}  // namespace corvane::http
