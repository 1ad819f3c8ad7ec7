#include "base/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/cleanup.h"
#include "base/userinfo.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SafeWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-files-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void put(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  // Names in the directory other than `keep`: no temporary may be left.
  std::vector<std::string> leftovers(std::initializer_list<std::string> keep) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string n = e.path().filename().string();
      if (std::find(keep.begin(), keep.end(), n) == keep.end()) out.push_back(n);
    }
    return out;
  }
  std::string dir_;
};

TEST_F(SafeWrite, NewAndExistingRegularFilesAndLinksToThem) {
  // New file: 0644 before the umask.
  mode_t old = ::umask(022);
  EXPECT_EQ(writeFileSafely(path("new.txt"), "novo"), "");
  ::umask(old);
  EXPECT_EQ(slurp(path("new.txt")), "novo");
  EXPECT_EQ(fs::status(path("new.txt")).permissions(), fs::perms(0644));

  // Existing file: replaced whole, its own mode kept.
  put(path("old.txt"), std::string(10000, 'o'));
  ::chmod(path("old.txt").c_str(), 0600);
  EXPECT_EQ(writeFileSafely(path("old.txt"), "curto"), "");
  EXPECT_EQ(slurp(path("old.txt")), "curto");
  EXPECT_EQ(fs::status(path("old.txt")).permissions(), fs::perms(0600));

  // A link to a regular file: the file gets the text, the link stays a link.
  fs::create_symlink(path("old.txt"), path("link.txt"));
  EXPECT_EQ(writeFileSafely(path("link.txt"), "via link"), "");
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(slurp(path("old.txt")), "via link");
  EXPECT_EQ(leftovers({"new.txt", "old.txt", "link.txt"}), std::vector<std::string>{});
}

// The question asked before a run: would the write succeed? It tries the
// folder for real and leaves nothing there.
TEST_F(SafeWrite, CheckWritableAnswersAsTheWriteWould) {
  put(path("old.txt"), "old");
  fs::create_directory(path("sub"));
  fs::create_symlink(path("old.txt"), path("link"));
  struct Case {
    std::string target;
    std::string want;
  };
  const Case cases[] = {
      {path("new.txt"), ""},
      {path("old.txt"), ""},
      {path("link"), ""},
      {"/dev/null", ""},
      {path("missing/r.txt"), "open " + path("missing/r.txt") + ": no such file or directory"},
      {path("sub"), "open " + path("sub") + ": is a directory"},
      {path("old.txt/x"), "open " + path("old.txt/x") + ": not a directory"},
      {"", "open : no such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkWritable(c.target), c.want) << c.target;
    // Agreement with the write itself.
    if (c.target != "/dev/null") {
      EXPECT_EQ(writeFileSafely(c.target, "x").empty(), c.want.empty()) << c.target;
    }
  }
  EXPECT_EQ(leftovers({"old.txt", "sub", "link", "new.txt"}), std::vector<std::string>{});
}

TEST_F(SafeWrite, FailedWriteLeavesTheOldFileAndNoTemporary) {
  put(path("report.txt"), "relatório anterior");
  // A file-size limit stands in for a full disk: the write fails part way.
  struct sigaction ign {}, prev {};
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ign, &prev);
  rlimit lim{}, saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  lim = saved;
  lim.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &lim);
  std::string err = writeFileSafely(path("report.txt"), std::string(100000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &prev, nullptr);
  EXPECT_EQ(err, "write " + path("report.txt") + ": file too large");
  EXPECT_EQ(slurp(path("report.txt")), "relatório anterior");
  EXPECT_EQ(leftovers({"report.txt"}), std::vector<std::string>{});
  // A directory that does not exist: an error, nothing created.
  EXPECT_EQ(writeFileSafely(path("no/such/dir.txt"), "x").rfind("open " + path("no/such/dir.txt") + ": ", 0), 0u);
}

TEST_F(SafeWrite, DevicesAndLinksToThemAreWrittenInPlaceAndNeverRemoved) {
  struct Case {
    const char* target;
    bool ok;
    const char* errEnd;
  } cases[] = {
      {"/dev/null", true, ""},
      {"/dev/full", false, ": no space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::string err = writeFileSafely(c.target, "texto");
    EXPECT_EQ(err.empty(), c.ok) << err;
    EXPECT_TRUE(err.ends_with(c.errEnd)) << err;
    EXPECT_TRUE(fs::is_character_file(c.target));
    // Through a link, as "-out" given a link to the device.
    std::string link = path(std::string("to") + (c.target + 5));
    fs::create_symlink(c.target, link);
    err = writeFileSafely(link, "texto");
    EXPECT_EQ(err.empty(), c.ok) << err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_character_file(c.target));
  }
}

TEST_F(SafeWrite, FifoWithoutReaderFailsInBoundedTimeWithReaderGetsTheText) {
  std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  auto t0 = std::chrono::steady_clock::now();
  std::string err = writeFileSafely(fifo, "ninguém lê", 300ms, 300ms);
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(err, "open " + fifo + ": no such device or address");
  EXPECT_LT(took, 3s);
  EXPECT_TRUE(fs::is_fifo(fifo));

  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(100ms);  // starts after the writer: the open retries
    got = slurp(fifo);
  });
  EXPECT_EQ(writeFileSafely(fifo, std::string(200000, 'p'), 5s, 5s), "");
  reader.join();
  EXPECT_EQ(got, std::string(200000, 'p'));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(SafeWrite, InterruptionDeletesTheTemporaryAndLeavesTheTarget) {
  put(path("report.txt"), "relatório anterior");
  const std::string tmp = path(".report.txt.tmp-partial");
  put(tmp, "metade");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    cleanup::installSignalHandlers();
    cleanup::addTempFile(tmp);  // as writeFileSafely does while it writes
    ::raise(SIGINT);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_EQ(slurp(path("report.txt")), "relatório anterior");
}

TEST(URLUserinfo, PasswordNeverShownHostWithoutCredentials) {
  struct Case {
    const char* in;
    const char* shown;
    const char* stripped;
    const char* userinfo;
  } cases[] = {
      {"https://user:s3cret@host.example/p?q=1", "https://user:***@host.example/p?q=1", "https://host.example/p?q=1",
       "user:s3cret"},
      {"http://u:p@ss@h:8080", "http://u:***@h:8080", "http://h:8080", "u:p@ss"},
      {"user:pw@host.example", "user:***@host.example", "host.example", "user:pw"},
      {"https://onlyuser@host/", "https://onlyuser@host/", "https://host/", ""},
      {"https://host/path@not-userinfo", "https://host/path@not-userinfo", "https://host/path@not-userinfo", ""},
      {"https://[2001:db8::1]:443/", "https://[2001:db8::1]:443/", "https://[2001:db8::1]:443/", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redactURLPassword(c.in), c.shown) << c.in;
    EXPECT_EQ(stripURLUserinfo(c.in), c.stripped) << c.in;
    EXPECT_EQ(urlUserinfoWithPassword(c.in), c.userinfo) << c.in;
  }
}

}  // namespace
}  // namespace corvane
