// The local geolocation database: where it lives, keeping it current, and
// looking an address up in it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/cleanup.h"
#include "net/http.h"
#include "base/text.h"
#include "build_config.h"
#include "geoip/binreader.h"
#include "geoip/geoip.h"

namespace corvane {

namespace {

const std::string kDBName = "IP2LOCATION-LITE-DB11.BIN";

// mkdir -p with the given mode for every directory it creates.
bool mkdirAll(const std::string& dir, mode_t mode) {
  struct stat st {};
  if (dir.empty() || ::stat(dir.c_str(), &st) == 0) return dir.empty() || S_ISDIR(st.st_mode);
  auto slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !mkdirAll(dir.substr(0, slash), mode)) return false;
  if (::mkdir(dir.c_str(), mode) == 0) return true;
  return errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string dirOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool readSmallFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return !in.bad();
}

// The download target: created on the first body byte, so a request that
// fails before any answer leaves no file behind.
struct TmpFile {
  std::string path;
  int fd = -1;
  long long limit = -1;  // bytes accepted at most; more refuses the download
  long long written = 0;
  bool createFailed = false;
  bool writeFailed = false;
  bool tracked = false;
  bool write(std::string_view data) {
    if (fd < 0) {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) {
        createFailed = true;
        return false;
      }
      // An interrupted run deletes the partial download.
      tracked = cleanup::addTempFile(path);
    }
    written += static_cast<long long>(data.size());
    if (limit >= 0 && written > limit) {
      writeFailed = true;
      return false;
    }
    while (!data.empty()) {
      ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        writeFailed = true;
        return false;
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
};

}  // namespace

namespace geoip {

std::string cleanPath(std::string_view p) {
  bool rooted = !p.empty() && p.front() == '/';
  std::vector<std::string> out;
  for (const auto& seg : split(p, "/")) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!out.empty() && out.back() != "..") out.pop_back();
      else if (!rooted) out.push_back("..");
      continue;
    }
    out.push_back(seg);
  }
  std::string s = join(out, "/");
  if (rooted) return "/" + s;
  return s.empty() ? "." : s;
}

std::string cacheDir(const char* xdg, const char* home) {
  std::string x = xdg ? xdg : "";
  std::string h = home ? home : "";
  if (!x.empty()) {
    if (x.front() == '/') return x;
  } else if (!h.empty()) {
    return h + "/.cache";
  }
  // No usable cache directory: fall back to the home directory (possibly
  // empty, giving the relative ".cache").
  return h.empty() ? ".cache" : h + "/.cache";
}

DBSource releaseDBSource() {
  std::string base = std::string("https://") + build::kReleaseHost + "/geoip/" + kDBName;
  DBSource s;
  s.dbURL = base;
  s.tagURL = base + ".etag";
  return s;
}

void ensureDB(const std::string& dbPath, const DBSource& src, std::stop_token stop) {
  if (!mkdirAll(dirOf(dbPath), 0755)) return;

  http::Request tagReq;
  tagReq.url = src.tagURL;
  tagReq.timeout = src.tagLimit;
  tagReq.stop = stop;
  tagReq.maxBody = kSmallBodyCap;
  http::Response tagResp = http::perform(tagReq);
  // Whatever the status, the body is the tag: an error page simply differs
  // from the stored tag and the size rule below keeps the old database.
  if (!tagResp.ok() || tagResp.truncated) return;
  std::string remoteTag = trimSpace(tagResp.body);

  // The tag only vouches for a database that is still there: a deleted file
  // is fetched again even when the tag file matches.
  struct stat have {};
  bool dbPresent = ::stat(dbPath.c_str(), &have) == 0;
  std::string localTag;
  if (dbPresent && readSmallFile(dbPath + ".etag", localTag) && trimSpace(localTag) == remoteTag) return;

  TmpFile tmp;
  tmp.path = dbPath + ".tmp";
  http::Request dbReq;
  dbReq.url = src.dbURL;
  dbReq.timeout = src.dbLimit;
  dbReq.stop = stop;
  // Straight to disk: the database is far too large to hold in memory. A
  // server that sends more than any real edition (counted after
  // decompression) is refused, and the partial file deleted.
  tmp.limit = src.maxDBSize;
  dbReq.sink = [&tmp](std::string_view data) { return tmp.write(data); };
  http::Response dbResp = http::perform(dbReq);
  struct Untrack {
    TmpFile& t;
    ~Untrack() {
      if (t.tracked) cleanup::removeTempFile(t.path);
    }
  } untrack{tmp};
  if (tmp.createFailed) return;
  if (!dbResp.ok() || tmp.writeFailed) {
    if (tmp.fd >= 0) {
      ::close(tmp.fd);
      ::unlink(tmp.path.c_str());
    }
    return;
  }
  if (tmp.fd < 0) tmp.write({});  // empty body: an empty file, refused below
  if (tmp.fd < 0) return;
  struct stat st {};
  bool sized = ::fstat(tmp.fd, &st) == 0;
  bool closed = ::close(tmp.fd) == 0;
  if (!sized || !closed || st.st_size < kMinDBSize || ::rename(tmp.path.c_str(), dbPath.c_str()) != 0) {
    ::unlink(tmp.path.c_str());
    return;
  }

  // Only now that the new database is in place does the tag claim it.
  int fd = ::open((dbPath + ".etag").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string_view rest = remoteTag;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  ::close(fd);
}

}  // namespace geoip

std::string DBPath() {
  std::string dir = geoip::cacheDir(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  return geoip::cleanPath(dir + "/corvane/" + kDBName);
}

void EnsureDBBlocking(std::stop_token stop) {
  try {
    geoip::ensureDB(DBPath(), geoip::releaseDBSource(), stop);
  } catch (const std::exception&) {
    // Silent by design: the next run tries again.
  }
}

GeoResult LookupIP(const std::string& dbPath, const std::string& ip, std::string* err) {
  GeoResult r;
  geoip::BinReader db;
  if (auto e = db.openFile(dbPath); !e.empty()) {
    if (err) *err = "falha ao abrir DB: " + e;
    return r;
  }
  geoip::BinRecord rec;
  if (auto e = db.query(ip, rec); !e.empty()) {
    db.close();
    if (err) *err = "lookup falhou: " + e;
    return r;
  }
  db.close();
  r.PublicIP = ip;
  r.Country = rec.CountryLong;
  r.CountryCode = rec.CountryShort;
  r.Region = rec.Region;
  r.City = rec.City;
  r.ISP = rec.ISP;
  r.ASN = rec.ASN;
  if (err) err->clear();
  return r;
}

}  // namespace corvane
