#include "cli/console.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace corvane {
namespace {

// Runs fn in a child whose standard output is `target`; returns the
// child's exit status and what it wrote to standard error.
std::pair<int, std::string> withStdout(const char* target, void (*fn)()) {
  int errPipe[2];
  if (::pipe(errPipe) != 0) return {-1, ""};
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(target, O_WRONLY);
    ::dup2(fd, 1);
    ::dup2(errPipe[1], 2);
    fn();
    std::_Exit(stdoutError().load());
  }
  ::close(errPipe[1]);
  std::string err;
  char buf[512];
  ssize_t n;
  while ((n = ::read(errPipe[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(n));
  ::close(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(Console, FailedStdoutWriteIsRemembered) {
  auto full = withStdout("/dev/full", [] { out("{\"json\": true}\n"); });
  EXPECT_EQ(full.first, ENOSPC);
  auto null = withStdout("/dev/null", [] { out("{\"json\": true}\n"); });
  EXPECT_EQ(null.first, 0);
}

TEST(Console, TextsFromOutsideAreCleanedOnlyOurColourIsRaw) {
  auto r = withStdout("/dev/null", [] {
    errOut("nota: \x1b]0;pwned\x07versão\x1b[2J nova\x9b\n");
    writeRaw(stderr, "\033[31m[!] aviso\033[0m\n");
  });
  EXPECT_EQ(r.second, "nota: ]0;pwnedversão nova\xef\xbf\xbd\n\033[31m[!] aviso\033[0m\n");
}

// Colour on standard error only where a person reads it: a terminal, and
// NO_COLOR unset or empty. Checked with a real pseudo-terminal in place of
// standard error.
TEST(Console, ColourOnlyOnATerminalWithoutNoColor) {
  const char* saved = std::getenv("NO_COLOR");
  const bool had = saved != nullptr;
  const std::string keep = had ? saved : "";
  auto restore = [&] {
    if (had) ::setenv("NO_COLOR", keep.c_str(), 1);
    else ::unsetenv("NO_COLOR");
  };
  ::unsetenv("NO_COLOR");
  // Under the test runner standard error is a pipe or a file.
  if (::isatty(STDERR_FILENO) != 1) {
    EXPECT_FALSE(colourOnStderr());
  }

  // A machine without pseudo-terminals (no /dev/pts) cannot show the
  // terminal half.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    restore();
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  int tty = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (tty < 0) {
    ::close(master);
    restore();
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  const int oldErr = ::dup(STDERR_FILENO);
  ::dup2(tty, STDERR_FILENO);
  const bool plain = colourOnStderr();
  ::setenv("NO_COLOR", "1", 1);
  const bool refused = colourOnStderr();
  ::setenv("NO_COLOR", "", 1);
  const bool emptyValue = colourOnStderr();
  ::dup2(oldErr, STDERR_FILENO);
  ::close(oldErr);
  ::close(tty);
  ::close(master);
  restore();
  EXPECT_TRUE(plain);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(emptyValue);
}

}  // namespace
}  // namespace corvane
