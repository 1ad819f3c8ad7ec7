#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "base/text.h"
#include "geoip/geoip.h"
#include "geoip/https_env.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* o = std::getenv(name)) old_ = o;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(GeoDBPath, CacheDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* want;
  };
  const Case cases[] = {
      {"/var/cache/u", "/home/u", "/var/cache/u/corvane/IP2LOCATION-LITE-DB11.BIN"},
      {"/var//cache/./u/", "/home/u", "/var/cache/u/corvane/IP2LOCATION-LITE-DB11.BIN"},
      {nullptr, "/home/u", "/home/u/.cache/corvane/IP2LOCATION-LITE-DB11.BIN"},
      {"", "/home/u/", "/home/u/.cache/corvane/IP2LOCATION-LITE-DB11.BIN"},
      {"rel/cache", "/home/u", "/home/u/.cache/corvane/IP2LOCATION-LITE-DB11.BIN"},
      {"rel/cache", nullptr, ".cache/corvane/IP2LOCATION-LITE-DB11.BIN"},
      {nullptr, nullptr, ".cache/corvane/IP2LOCATION-LITE-DB11.BIN"},
      {nullptr, "", ".cache/corvane/IP2LOCATION-LITE-DB11.BIN"},
      {nullptr, "/", "/.cache/corvane/IP2LOCATION-LITE-DB11.BIN"},
  };
  for (const auto& c : cases) {
    EnvVar x("XDG_CACHE_HOME", c.xdg), h("HOME", c.home);
    EXPECT_EQ(DBPath(), c.want) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  struct Clean {
    const char* in;
    const char* want;
  };
  const Clean cleans[] = {{"a//b/./c/", "a/b/c"}, {"/../a", "/a"}, {"../a/../../b", "../../b"}, {"", "."}, {"/", "/"}};
  for (const auto& c : cleans) EXPECT_EQ(geoip::cleanPath(c.in), c.want) << c.in;
}

// A release server on loopback with a tag and a database of chosen size.
class GeoDBUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("geodb-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    db_ = (dir_ / "cache" / "corvane" / "IP2LOCATION-LITE-DB11.BIN").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  HttpReply tagReply{200, "", {}, "tag-2\n"};
  HttpReply dbReply{200, "", {}, std::string(geoip::kMinDBSize, 'D')};

  std::unique_ptr<HttpServer> start() {
    return std::make_unique<HttpServer>(
        [this](const HttpRequest& q) { return endsWith(q.target, ".etag") ? tagReply : dbReply; }, env_.tls());
  }
  geoip::DBSource source(const HttpServer& s) {
    geoip::DBSource src;
    src.tagURL = s.url("/geoip/IP2LOCATION-LITE-DB11.BIN.etag");
    src.dbURL = s.url("/geoip/IP2LOCATION-LITE-DB11.BIN");
    return src;
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void put(const std::string& p, const std::string& content) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  static int mode(const std::string& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  static int dbRequests(const HttpServer& s) {
    int n = 0;
    for (const auto& r : s.requests())
      if (!endsWith(r.target, ".etag")) ++n;
    return n;
  }

  testing::HttpsEnv env_;
  fs::path dir_;
  std::string db_;
};

TEST_F(GeoDBUpdate, FreshDownloadIsAcceptedAndTaggedAfterwards) {
  auto srv = start();
  mode_t old = ::umask(022);
  geoip::ensureDB(db_, source(*srv), {});
  ::umask(old);
  EXPECT_EQ(fs::file_size(db_), static_cast<uintmax_t>(geoip::kMinDBSize));
  EXPECT_EQ(slurp(db_ + ".etag"), "tag-2");  // trimmed, no newline
  EXPECT_FALSE(fs::exists(db_ + ".tmp"));
  EXPECT_EQ(mode(fs::path(db_).parent_path().string()), 0755);
  EXPECT_EQ(mode(db_), 0644);
  EXPECT_EQ(mode(db_ + ".etag"), 0644);
  auto reqs = srv->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/geoip/IP2LOCATION-LITE-DB11.BIN.etag");
  EXPECT_EQ(reqs[1].target, "/geoip/IP2LOCATION-LITE-DB11.BIN");
}

TEST_F(GeoDBUpdate, MatchingTagSkipsTheDownload) {
  struct Case {
    const char* name;
    const char* localTag;
    const char* remoteTag;
  };
  const Case cases[] = {
      {"same text", "tag-2", "tag-2"},
      {"surrounding white space", "  tag-2\n", "\ttag-2 \r\n"},
  };
  for (const auto& c : cases) {
    put(db_, "OLD");
    put(db_ + ".etag", c.localTag);
    tagReply.body = c.remoteTag;
    auto srv = start();
    geoip::ensureDB(db_, source(*srv), {});
    EXPECT_EQ(dbRequests(*srv), 0) << c.name;
    EXPECT_EQ(slurp(db_), "OLD") << c.name;
    EXPECT_EQ(slurp(db_ + ".etag"), c.localTag) << c.name;
  }
}

// A matching tag vouches for nothing when the database file is gone: it is
// downloaded again, and lookups work afterwards.
TEST_F(GeoDBUpdate, DeletedDatabaseIsDownloadedAgainDespiteAMatchingTag) {
  put(db_ + ".etag", "tag-2");
  auto srv = start();
  geoip::ensureDB(db_, source(*srv), {});
  EXPECT_EQ(dbRequests(*srv), 1);
  ASSERT_TRUE(fs::exists(db_));
  EXPECT_EQ(fs::file_size(db_), static_cast<uintmax_t>(geoip::kMinDBSize));
  EXPECT_EQ(slurp(db_ + ".etag"), "tag-2");
}

TEST_F(GeoDBUpdate, RefusedDownloadsLeaveThePreviousCopy) {
  struct Case {
    const char* name;
    HttpReply tag;
    HttpReply db;
    long long maxDB = geoip::DBSource{}.maxDBSize;
  };
  HttpReply broken{200, "", {}, std::string(geoip::kMinDBSize, 'B')};
  broken.declaredLength = geoip::kMinDBSize * 2;  // the connection ends half way
  const Case cases[] = {
      {"one byte short of 3 MiB", {200, "", {}, "tag-3"}, {200, "", {}, std::string(geoip::kMinDBSize - 1, 'S')}},
      {"error page as tag and as download", {503, "", {}, "<h1>Service Unavailable</h1>"},
       {503, "", {}, "<h1>Service Unavailable</h1>"}},
      {"download broken half way", {200, "", {}, "tag-3"}, broken},
      {"empty download", {200, "", {}, "tag-3"}, {200, "", {}, ""}},
      // Bigger than any real edition: refused while it arrives.
      {"larger than the size bound", {200, "", {}, "tag-3"}, {200, "", {}, std::string(geoip::kMinDBSize + 4096, 'L')},
       geoip::kMinDBSize + 1024},
  };
  for (const auto& c : cases) {
    put(db_, "OLD-DB");
    put(db_ + ".etag", "tag-1");
    tagReply = c.tag;
    dbReply = c.db;
    auto srv = start();
    geoip::DBSource src = source(*srv);
    src.maxDBSize = c.maxDB;
    geoip::ensureDB(db_, src, {});
    EXPECT_EQ(dbRequests(*srv), 1) << c.name;
    EXPECT_EQ(slurp(db_), "OLD-DB") << c.name;
    EXPECT_EQ(slurp(db_ + ".etag"), "tag-1") << c.name;
    EXPECT_FALSE(fs::exists(db_ + ".tmp")) << c.name;
  }
}

TEST_F(GeoDBUpdate, UnreachableServersChangeNothing) {
  put(db_, "OLD-DB");
  put(db_ + ".etag", "tag-1");
  // Tag server down: not even the database is asked for.
  geoip::DBSource src;
  src.tagURL = testing::closedURL("/x.etag");
  src.dbURL = testing::closedURL("/x");
  geoip::ensureDB(db_, src, {});
  // Tag answers, database server never does.
  auto srv = start();
  testing::SilentServer silent;
  src = source(*srv);
  src.dbURL = silent.url("/geoip/IP2LOCATION-LITE-DB11.BIN");
  src.dbLimit = std::chrono::milliseconds(300);
  geoip::ensureDB(db_, src, {});
  // A caller that has already given up.
  std::stop_source stopped;
  stopped.request_stop();
  geoip::ensureDB(db_, source(*srv), stopped.get_token());
  EXPECT_EQ(dbRequests(*srv), 0);
  EXPECT_EQ(slurp(db_), "OLD-DB");
  EXPECT_EQ(slurp(db_ + ".etag"), "tag-1");
  EXPECT_FALSE(fs::exists(db_ + ".tmp"));
}

TEST_F(GeoDBUpdate, UnwritableCacheIsSilent) {
  put((dir_ / "cache").string(), "a file where the directory should be");
  auto srv = start();
  geoip::ensureDB(db_, source(*srv), {});
  EXPECT_TRUE(srv->requests().empty());
}

}  // namespace
}  // namespace corvane
