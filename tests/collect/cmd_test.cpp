#include "collect/cmd.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/cleanup.h"
#include "cli/timeout.h"

namespace corvane {
namespace {

using namespace std::chrono;

class RunCmd : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-cmd-XXXXXX";
    dir_ = mkdtemp(tmpl);
    oldPath_ = std::getenv("PATH");
    setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  void script(const std::string& name, const std::string& body) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    chmod(p.c_str(), 0755);
  }
  std::string dir_;
  std::string oldPath_;
};

TEST_F(RunCmd, InterleavesStreamsInWriteOrderAndRunsInCLocale) {
  script("fake-tool", "echo out1; echo err1 >&2; echo out2; echo \"LC=$LC_ALL\"; exit 0");
  setenv("LC_ALL", "pt_BR.UTF-8", 1);
  auto r = runCmd(seconds(5), "fake-tool", {});
  unsetenv("LC_ALL");
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.output, "out1\nerr1\nout2\nLC=C\n");
}

TEST_F(RunCmd, ArgumentsAreNotInterpretedByAShell) {
  script("args", "for a in \"$@\"; do echo \"[$a]\"; done");
  auto r = runCmd(seconds(5), "args", {"a b", "$(id)", ";rm -rf /"});
  EXPECT_EQ(r.output, "[a b]\n[$(id)]\n[;rm -rf /]\n");
}

TEST_F(RunCmd, ExitStatusAndMissingProgram) {
  script("fails", "echo partial; exit 3");
  auto r = runCmd(seconds(5), "fails", {});
  EXPECT_EQ(r.output, "partial\n");
  EXPECT_EQ(r.error, "exit status 3");
  auto m = runCmd(seconds(5), "no-such-tool-xyz", {});
  EXPECT_EQ(m.error, "exec: \"no-such-tool-xyz\": executable file not found in $PATH");
  EXPECT_TRUE(m.output.empty());
}

TEST_F(RunCmd, KilledAtLimitKeepsOutputSoFar) {
  // The child's own child (sleep) keeps the pipe open unless the whole
  // process group is killed.
  script("hangs", "echo before; sleep 30; echo after");
  auto t0 = steady_clock::now();
  auto r = runCmd(milliseconds(300), "hangs", {});
  EXPECT_LT(steady_clock::now() - t0, seconds(10));
  EXPECT_EQ(r.output, "before\n");
  EXPECT_EQ(r.error, "signal: killed");
}

TEST_F(RunCmd, CommandExistsRunsNothing) {
  script("marker", "touch " + dir_ + "/ran");
  EXPECT_TRUE(commandExists("marker"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ran"));
  EXPECT_FALSE(commandExists("no-such-tool-xyz"));
  EXPECT_TRUE(commandExists(dir_ + "/marker"));
  std::ofstream(dir_ + "/notexec") << "x";
  EXPECT_FALSE(commandExists("notexec"));
  EXPECT_FALSE(commandExists(dir_));
}

TEST_F(RunCmd, HiddenCmdReadsStdoutOnlyAndLimitStartsAtPreparation) {
  script("mixed", "echo visible; echo hidden >&2; exit 1");
  auto c = hiddenCmdTimeout(seconds(5), "mixed", {});
  auto r = c->output();
  EXPECT_EQ(r.output, "visible\n");
  EXPECT_EQ(r.error, "exit status 1");
  EXPECT_EQ(r.errors, "");
  // Kept apart on request: the output is unchanged. Both pipes are drained,
  // so 200 kB on standard error cannot stall the child.
  script("loud", "echo visible; head -c 200000 /dev/zero | tr '\\0' e >&2; echo tail >&2; echo more");
  auto kept = hiddenCmdTimeout(seconds(5), "loud", {});
  r = kept->keepErrors().output();
  EXPECT_EQ(r.output, "visible\nmore\n");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.errors, std::string(200000, 'e') + "tail\n");
  script("slow", "sleep 2; echo done");
  auto late = hiddenCmdTimeout(milliseconds(300), "slow", {});
  std::this_thread::sleep_for(milliseconds(400));  // the limit is already spent
  EXPECT_EQ(late->output().error, "signal: killed");
}

TEST_F(RunCmd, EmptyOrRelativePathEntriesNeverResolve) {
  // A "ping" planted in the working directory (or below it) must not run
  // because PATH has an empty entry, ".", or a relative one.
  script("planted-tool", "echo planted");
  std::filesystem::create_directories(dir_ + "/bin");
  std::filesystem::copy_file(dir_ + "/planted-tool", dir_ + "/bin/planted-tool");
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  for (const char* path : {":/usr/bin", "/usr/bin::/bin", "/usr/bin:", ".:/usr/bin", "bin:/usr/bin"}) {
    setenv("PATH", path, 1);
    EXPECT_EQ(lookPath("planted-tool"), "") << path;
    EXPECT_FALSE(commandExists("planted-tool")) << path;
    EXPECT_EQ(runCmd(seconds(5), "planted-tool", {}).output, "") << path;
  }
  // Absolute entries still work.
  setenv("PATH", (":" + dir_ + "/bin").c_str(), 1);
  EXPECT_EQ(lookPath("planted-tool"), dir_ + "/bin/planted-tool");
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
}

TEST_F(RunCmd, InterruptionEndsTheChildsGroupAndExitsWith128PlusSignal) {
  script("slow-tool", "sleep 120 & echo $! > " + dir_ + "/grandchild; echo $$ > " + dir_ + "/child; wait");
  for (int sig : {SIGTERM, SIGINT}) {
    std::filesystem::remove(dir_ + "/child");
    std::filesystem::remove(dir_ + "/grandchild");
    pid_t run = fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
      cleanup::installSignalHandlers();
      runCmd(seconds(60), "slow-tool", {});
      _exit(0);
    }
    auto readPid = [&](const std::string& f) {
      for (int i = 0; i < 200; ++i) {
        std::ifstream in(dir_ + "/" + f);
        pid_t p = 0;
        if (in >> p && p > 0) return p;
        usleep(20000);
      }
      return pid_t{0};
    };
    pid_t child = readPid("child"), grandchild = readPid("grandchild");
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    kill(run, sig);
    int status = 0;
    ASSERT_EQ(waitpid(run, &status, 0), run);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    // Gone, or at most a zombie awaiting its reaper.
    auto gone = [](pid_t p) {
      for (int i = 0; i < 100; ++i) {
        std::ifstream st("/proc/" + std::to_string(p) + "/stat");
        std::string pid, comm, state;
        if (!(st >> pid >> comm >> state) || state == "Z") return true;
        usleep(20000);
      }
      return false;
    };
    EXPECT_TRUE(gone(child)) << sig;
    EXPECT_TRUE(gone(grandchild)) << sig;
  }
}

TEST(ShortenDialError, Cases) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"dial tcp 10.0.0.1:445: connect: connection refused", "connection refused"},
      {"i/o timeout", "i/o timeout"},
      {"dial tcp: lookup x: no such host", "no such host"},
      {": leading", ": leading"},
      {"ends with: ", "ends with: "},
      {"a: b", "b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shortenDialError(c.in), c.want) << c.in;
}

TEST(WithTimeout, ResultOrTimeoutAndLateResultDiscarded) {
  auto fast = withTimeout<std::string>(seconds(2), [](std::string* e) {
    *e = "soft error";
    return std::string("rec");
  });
  EXPECT_EQ(fast.value.value_or(""), "rec");
  EXPECT_EQ(fast.error, "soft error");

  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto slow = withTimeout<std::vector<int>>(milliseconds(100), [flag](std::string*) {
    std::this_thread::sleep_for(milliseconds(400));
    flag->store(true);
    return std::vector<int>(1000, 7);  // written after the caller gave up
  });
  EXPECT_FALSE(slow.value.has_value());
  EXPECT_EQ(slow.error, "timeout após 100ms");
  std::this_thread::sleep_for(milliseconds(600));  // let the late task finish under ASan
  EXPECT_TRUE(flag->load());
}

}  // namespace
}  // namespace corvane
