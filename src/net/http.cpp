#include "net/http.h"

#include <curl/curl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/text.h"
#include "base/url.h"
#include "net/failure.h"
#include "net/ip.h"
#include "net/lookup.h"
#include "net/pathhints.h"

namespace corvane::http {

namespace {

// How long a failed name lookup is asked again to learn which failure it
// was: an answer (no such host, a server failure) comes back at once, while
// silence is a time-out either way.
constexpr auto kReclassifyLookup = std::chrono::milliseconds(500);

// libcurl words the failures of the layers below HTTP in its own way
// ("Could not resolve host: x", "Failed to connect to x port 443 after 3 ms:
// Couldn't connect to server"); they are told here in the one wording every
// other probe uses, so one dead DNS server reads alike in every section.
std::string transportError(CURL* c, CURLcode rc, const char* errbuf) {
  std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  char* eff = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff);
  URLTarget target = splitURLTarget(eff ? eff : "");
  if (target.host.empty()) return text;
  int port = target.port > 0 ? target.port : (target.scheme == "https" ? 443 : 80);
  char* ip = nullptr;
  long peerPort = 0;
  curl_easy_getinfo(c, CURLINFO_PRIMARY_IP, &ip);
  curl_easy_getinfo(c, CURLINFO_PRIMARY_PORT, &peerPort);
  std::string peer = (ip && *ip) ? net::joinHostPort(ip, static_cast<int>(peerPort)) : net::joinHostPort(target.host, port);
  long osErr = 0;
  curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErr);
  curl_off_t connected = 0;
  curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST: {
      net::Lookup again = net::lookupHost(target.host, 0, AF_UNSPEC, SOCK_STREAM,
                                          net::Clock::now() + kReclassifyLookup);
      net::Failure f = again.failure();
      // It resolves now, or failed some other way: the resolver failed
      // the first time without saying the name does not exist.
      if (!net::isDNSFailure(f)) f = net::Failure::DNSServerFailure;
      return net::lookupError(target.host, f);
    }
    case CURLE_COULDNT_CONNECT:
      if (osErr != 0) return "dial tcp " + peer + ": connect: " + errnoText(static_cast<int>(osErr));
      return text;
    case CURLE_OPERATION_TIMEDOUT:
      if (startsWith(text, "Resolving timed out")) return net::lookupError(target.host, net::Failure::DNSTimeout);
      // Out of time before any connection was made, the name resolved:
      // the connect is what timed out ("Connection timeout after 300 ms",
      // "Failed to connect to ... Timeout was reached").
      if (connected == 0) return "dial tcp " + peer + ": i/o timeout";
      return text;
    default:
      return text;
  }
}

// Every kept body has a cap, also when the caller named none: replies of
// servers we do not control (webhook, share server) are read into memory.
// libcurl hands the write callback decoded bytes, so a compressed body is
// counted after decompression and a gzip bomb stops at the cap too.
constexpr long long kDefaultBodyCap = 4LL << 20;
// All header lines of an exchange (every hop) together.
constexpr long long kMaxHeaderBytes = 256LL << 10;

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const Request* req;
  Response* resp;
  const TransferHooks* hooks;
  long long sent = 0;  // generated body bytes handed over
  long long keepCap = -1;  // body bytes kept at most (maxBody or the default)
  long long headerBytes = 0;
  bool stoppedAtCap = false;
  bool sinkFailed = false;
  // The blank line that ends a response head arrived, and that head's code.
  bool headDone = false;
  int headStatus = 0;
  bool headersTooLarge = false;
  // The session's connection socket, when the request runs in a session.
  const ConnSocket* socket = nullptr;
};

bool isRedirectCode(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  if (t->hooks->onBody) t->hooks->onBody(std::string_view(data, len));
  if (t->req->discardBody && t->req->maxBody >= 0) {
    // Count up to the cap, then stop: the rest is never fetched.
    long long room = t->req->maxBody - t->resp->bodyBytes;
    long long take = std::min<long long>(static_cast<long long>(len), std::max<long long>(0, room));
    t->resp->bodyBytes += take;
    if (t->resp->bodyBytes >= t->req->maxBody) {
      t->resp->truncated = take < static_cast<long long>(len);
      t->stoppedAtCap = true;
      return 0;
    }
    return len;
  }
  t->resp->bodyBytes += static_cast<long long>(len);
  if (t->req->discardBody) return len;
  if (t->req->sink) {
    if (t->req->sink(std::string_view(data, len))) return len;
    t->sinkFailed = true;
    return 0;
  }
  if (t->keepCap >= 0) {
    long long room = t->keepCap - static_cast<long long>(t->resp->body.size());
    if (room <= 0) {
      t->stoppedAtCap = true;
      return 0;  // aborts the transfer; reported as truncation, not failure
    }
    size_t take = std::min<size_t>(len, static_cast<size_t>(room));
    t->resp->body.append(data, take);
    if (take < len || static_cast<long long>(t->resp->body.size()) >= t->keepCap) {
      t->resp->truncated = true;
      t->stoppedAtCap = true;
      return 0;
    }
    return len;
  }
  t->resp->body.append(data, len);
  return len;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  // libcurl bounds one header line, not their number: an endless stream of
  // short header lines would otherwise grow the list until the time limit.
  t->headerBytes += static_cast<long long>(len);
  if (t->headerBytes > kMaxHeaderBytes) {
    t->headersTooLarge = true;
    return 0;
  }
  std::string line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (startsWith(line, "HTTP/")) {
    // A new response (redirect hop or 100-continue): start its headers afresh.
    t->resp->headers.clear();
    auto parts = split(line, " ");
    t->resp->reason.clear();
    t->headDone = false;
    t->headStatus = parts.size() >= 2 ? std::atoi(parts[1].c_str()) : 0;
    if (parts.size() >= 3) {
      std::vector<std::string> rest(parts.begin() + 2, parts.end());
      t->resp->reason = join(rest, " ");
    }
    return len;
  }
  if (line.empty()) {
    t->headDone = true;
    return len;
  }
  auto colon = line.find(':');
  if (colon != std::string::npos && colon > 0) {
    t->resp->headers.emplace_back(line.substr(0, colon), trimSpace(line.substr(colon + 1)));
  }
  return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->req->stop.stop_requested()) return 0;
  // A transfer cut short is abandoned: the connection is reset, not closed
  // in order. An orderly close still sends all the unsent body the kernel
  // holds for it, which on a slow uplink keeps the line busy for seconds
  // after the caller moved on, and what it measures next is that.
  if (t->socket) {
    std::lock_guard<std::mutex> lk(t->socket->m);
    linger hard{1, 0};
    if (t->socket->fd >= 0) setsockopt(t->socket->fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  return 1;
}

// The generated upload body: a pattern that no link compresses well,
// repeated.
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
  auto* t = static_cast<Transfer*>(user);
  long long left = t->hooks->generatedBody - t->sent;
  if (left <= 0) return 0;
  const std::string& p = uploadPattern();
  size_t off = static_cast<size_t>(t->sent % static_cast<long long>(p.size()));
  size_t take = std::min({size * n, p.size() - off, static_cast<size_t>(left)});
  std::memcpy(buf, p.data() + off, take);
  t->sent += static_cast<long long>(take);
  if (t->hooks->onSent) t->hooks->onSent(t->sent);
  return take;
}

// A session remembers the socket of the connection it opened last, for its
// kernel counters. A connection keeps the callbacks it was opened with, so
// the slot (a member of the session, which outlives its connections) stays
// right across resets.
curl_socket_t onOpenSocket(void* slot, curlsocktype purpose, curl_sockaddr* a) {
  curl_socket_t fd = socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
  if (fd >= 0 && purpose == CURLSOCKTYPE_IPCXN) {
    auto* s = static_cast<ConnSocket*>(slot);
    std::lock_guard<std::mutex> lk(s->m);
    s->fd = fd;
  }
  return fd;
}

// The number is forgotten and closed in one step, under the lock a reader
// of the counters takes.
int onCloseSocket(void* slot, curl_socket_t fd) {
  auto* s = static_cast<ConnSocket*>(slot);
  std::lock_guard<std::mutex> lk(s->m);
  if (s->fd == fd) s->fd = -1;
  return close(fd);
}

Duration secondsInfo(CURL* c, CURLINFO info) {
  curl_off_t us = 0;
  curl_easy_getinfo(c, info, &us);
  return std::chrono::microseconds(us);
}

}  // namespace

std::string Response::header(std::string_view name) const {
  std::string want = toLower(name);
  for (const auto& [k, v] : headers)
    if (toLower(k) == want) return v;
  return "";
}

Session::~Session() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

TcpCounters Session::tcpCounters() const {
  TcpCounters t;
  tcp_info ti{};
  socklen_t len = sizeof ti;
  {
    // Held across the read: the connection cannot close, and its number
    // cannot pass to another socket, in between.
    std::lock_guard<std::mutex> lk(socket_.m);
    if (socket_.fd < 0 || getsockopt(socket_.fd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0) return t;
  }
  // Older kernels fill a shorter record; the byte counters are then absent.
  if (len < offsetof(tcp_info, tcpi_bytes_received) + sizeof ti.tcpi_bytes_received) return t;
  t.ok = true;
  t.bytesAcked = static_cast<long long>(ti.tcpi_bytes_acked);
  t.bytesReceived = static_cast<long long>(ti.tcpi_bytes_received);
  t.rtt = std::chrono::microseconds(ti.tcpi_rtt);
  t.bytesSacked = static_cast<long long>(ti.tcpi_sacked) * ti.tcpi_snd_mss;
  if (len >= offsetof(tcp_info, tcpi_data_segs_in) + sizeof ti.tcpi_data_segs_in)
    t.dataSegmentsIn = static_cast<long long>(ti.tcpi_data_segs_in);
  t.receiveMss = static_cast<long long>(ti.tcpi_rcv_mss);
  return t;
}

Response perform(const Request& req) { return perform(req, nullptr); }

Response perform(const Request& req, Session* session, const TransferHooks& hooks) {
  globalInit();
  Response resp;
  curl_slist* resolved = nullptr;
  Duration resolveLimit = req.resolveLimit;
  if (resolveLimit.count() == 0 && net::pathHints().dnsSilent) resolveLimit = net::kSilentWayLimit;
  if (resolveLimit.count() > 0 && !net::environmentProxySet()) {
    URLTarget target = splitURLTarget(req.url);
    if (!target.host.empty() && !net::isIPLiteral(target.host)) {
      const int port = target.port > 0 ? target.port : (target.scheme == "https" ? 443 : 80);
      net::Lookup lk = net::lookupHost(target.host, port, AF_UNSPEC, SOCK_STREAM,
                                       net::Clock::now() + std::chrono::duration_cast<net::Clock::duration>(resolveLimit));
      if (!lk.err.empty()) {
        resp.error = lk.err;
        return resp;
      }
      std::string entry = target.host + ":" + std::to_string(port) + ":";
      bool first = true;
      for (const auto& a : lk.texts()) {
        if (!first) entry += ",";
        entry += a.find(':') != std::string::npos ? "[" + a + "]" : a;
        first = false;
      }
      resolved = curl_slist_append(nullptr, entry.c_str());
    }
  }
  CURL* c = nullptr;
  if (session) {
    // A reset clears every option but keeps the open connections.
    if (!session->handle_) session->handle_ = curl_easy_init();
    c = static_cast<CURL*>(session->handle_);
    if (c) curl_easy_reset(c);
  } else {
    c = curl_easy_init();
  }
  if (!c) {
    curl_slist_free_all(resolved);
    resp.error = "http: cannot create client";
    return resp;
  }
  Transfer t{&req, &resp, &hooks};
  t.keepCap = req.maxBody >= 0 ? req.maxBody : kDefaultBodyCap;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  if (resolved) curl_easy_setopt(c, CURLOPT_RESOLVE, resolved);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (session) {
    t.socket = &session->socket_;
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &session->socket_);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &session->socket_);
  }
  if (req.wireBytes) curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  else curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  if (req.timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, toMillis(req.timeout))));
  // A way the quick look found silent gets a short connect limit, and peers
  // seen to accept and say nothing a stall limit; a live way keeps its own.
  if (Duration ct = net::boundHTTPConnect(req.connectTimeout); ct.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, toMillis(ct))));
  if (net::pathHints().webSilent) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(net::kSilentWebStall).count()));
  }
  if (req.userAgent) curl_easy_setopt(c, CURLOPT_USERAGENT, req.userAgent->c_str());
  if (req.followRedirects) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(req.maxRedirects));
  }
  if (!req.verifyTLS) {
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  // The same trust store as the OpenSSL probes: a corporate or test CA given
  // through the usual variables is honoured here too.
  if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) curl_easy_setopt(c, CURLOPT_CAINFO, f);
  if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) curl_easy_setopt(c, CURLOPT_CAPATH, d);

  if (hooks.generatedBody >= 0) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(c, CURLOPT_READDATA, &t);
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
  // Without the header a server may pick any coding; with it, none.
  if (req.wireBytes) hdrs = curl_slist_append(hdrs, "Accept-Encoding: identity");
  // No "Expect: 100-continue" round trip on uploads.
  hdrs = curl_slist_append(hdrs, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, hdrs);

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  resp.status = static_cast<int>(status);
  char* eff = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) resp.effectiveURL = eff;
  char* redir = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &redir) == CURLE_OK && redir) resp.redirectURL = redir;
  resp.timings.dnsDone = secondsInfo(c, CURLINFO_NAMELOOKUP_TIME_T);
  resp.timings.connectDone = secondsInfo(c, CURLINFO_CONNECT_TIME_T);
  resp.timings.tlsDone = secondsInfo(c, CURLINFO_APPCONNECT_TIME_T);
  resp.timings.firstByte = secondsInfo(c, CURLINFO_STARTTRANSFER_TIME_T);
  resp.timings.total = secondsInfo(c, CURLINFO_TOTAL_TIME_T);
  curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &resp.timings.newConnections);
  if (session) session->opened_ += resp.timings.newConnections;
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.stoppedAtCap)) {
    // status and bodyBytes keep what arrived before the failure: a broken
    // download still tells how much got through.
    if (rc == CURLE_ABORTED_BY_CALLBACK) resp.error = "context canceled";
    else if (t.sinkFailed) resp.error = "body sink refused the data";
    else if (t.headersTooLarge) resp.error = "response headers exceed " + std::to_string(kMaxHeaderBytes) + " bytes";
    else resp.error = transportError(c, rc, errbuf);
    // A status code counts only when its response head arrived whole and is
    // the final answer. A status line followed by a stall, endless headers,
    // a redirect loop or a hop that could not be followed is a failed
    // exchange, whatever code was seen on the way. Only a body that broke
    // after a complete final head keeps its code (the error still tells the
    // read failed).
    bool followed = req.followRedirects && isRedirectCode(t.headStatus) && !resp.redirectURL.empty();
    bool answered = t.headDone && t.headStatus >= 200 && rc != CURLE_TOO_MANY_REDIRECTS && !followed;
    if (!answered) {
      resp.status = 0;
      resp.reason.clear();
      resp.headers.clear();
    }
  }
  if (resp.error.empty() && resp.reason.empty()) resp.reason = statusText(resp.status);
  resp.location = resp.header("Location");
  if (session) curl_easy_reset(c);  // drops the pointers into this call's frame, keeps the connections
  else curl_easy_cleanup(c);
  curl_slist_free_all(hdrs);
  curl_slist_free_all(resolved);
  return resp;
}

std::string statusText(int code) {
  // The IANA registry's phrases, as HTTP libraries commonly spell them.
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string queryEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

size_t feedHeaderLine(std::string_view line, Response& resp, HeadProgress& p) {
  Request req;
  TransferHooks hooks;
  Transfer t{&req, &resp, &hooks};
  t.headerBytes = p.bytes;
  t.headDone = p.done;
  t.headStatus = p.status;
  t.headersTooLarge = p.tooLarge;
  std::string copy(line);  // libcurl hands the callback a writable buffer
  size_t r = onHeader(copy.data(), 1, copy.size(), &t);
  p.bytes = t.headerBytes;
  p.done = t.headDone;
  p.status = t.headStatus;
  p.tooLarge = t.headersTooLarge;
  return r;
}

}  // namespace corvane::http
