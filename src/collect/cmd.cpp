#include "collect/cmd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/cleanup.h"
#include "base/text.h"

extern char** environ;

namespace corvane {

namespace {

using Clock = std::chrono::steady_clock;

bool isExecutableFile(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  return access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> childEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    // LC_ALL overrides every other locale variable; LANGUAGE would still
    // pick message catalogues in GNU tools, so it goes too.
    if (startsWith(kv, "LC_ALL=") || startsWith(kv, "LANGUAGE=")) continue;
    env.emplace_back(kv);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

struct Spawned {
  pid_t pid = -1;
  int fd = -1;     // read end of the output pipe
  int errFd = -1;  // read end of the standard error pipe, when kept apart
  std::string error;
};

enum class Stderr { Discard, Join, Apart };

// Starts the program in a process group of its own so a time-out can kill
// whatever it started too (a shell script's sleep would otherwise keep the
// pipe open). Standard error is discarded, joined to the output pipe, or
// read from a pipe of its own.
Spawned spawn(const std::string& name, const std::vector<std::string>& args, Stderr stderrMode) {
  Spawned s;
  std::string path = lookPath(name);
  if (path.empty()) {
    s.error = "exec: \"" + name + "\": executable file not found in $PATH";
    return s;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    s.error = std::string("pipe: ") + std::strerror(errno);
    return s;
  }
  int errFds[2] = {-1, -1};
  if (stderrMode == Stderr::Apart && pipe2(errFds, O_CLOEXEC) != 0) {
    close(fds[0]);
    close(fds[1]);
    s.error = std::string("pipe: ") + std::strerror(errno);
    return s;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  if (stderrMode == Stderr::Join) posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  else if (stderrMode == Stderr::Apart) posix_spawn_file_actions_adddup2(&fa, errFds[1], 2);
  else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);

  std::vector<std::string> argvS;
  argvS.push_back(name);
  argvS.insert(argvS.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvS) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto envS = childEnvironment();
  std::vector<char*> envp;
  for (auto& e : envS) envp.push_back(e.data());
  envp.push_back(nullptr);

  int rc = posix_spawn(&s.pid, path.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(fds[1]);
  if (errFds[1] >= 0) close(errFds[1]);
  if (rc != 0) {
    close(fds[0]);
    if (errFds[0] >= 0) close(errFds[0]);
    s.pid = -1;
    s.error = "fork/exec " + path + ": " + std::strerror(rc);
    return s;
  }
  s.fd = fds[0];
  s.errFd = errFds[0];
  // An interrupted run ends this group too: in a group of its own the child
  // never sees the terminal's Ctrl+C.
  cleanup::addChildGroup(s.pid);
  return s;
}

std::string exitError(int status, bool killed) {
  if (killed) return "signal: killed";
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return code == 0 ? "" : strf("exit status %d", code);
  }
  if (WIFSIGNALED(status)) return std::string("signal: ") + strsignal(WTERMSIG(status));
  return "unknown wait status";
}

// Reads until EOF or the deadline, then reaps the child (killing its group
// at the deadline). Output gathered before a kill is kept.
CmdResult collect(Spawned s, Clock::time_point deadline) {
  CmdResult r;
  bool killed = false;
  char buf[8192];
  // Both pipes are read until each ends, so a child filling one never
  // blocks while the other is waited on.
  int fds[2] = {s.fd, s.errFd};
  std::string* into[2] = {&r.output, &r.errors};
  while (fds[0] >= 0 || fds[1] >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      killed = true;
      break;
    }
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    int pr = poll(p, 2, static_cast<int>(std::min<long long>(left, 1000)));
    if (pr < 0 && errno == EINTR) continue;
    if (pr <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || p[i].revents == 0) continue;
      ssize_t n = read(fds[i], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i]);
        fds[i] = -1;
        continue;
      }
      into[i]->append(buf, static_cast<size_t>(n));
    }
  }
  int status = 0;
  if (killed) {
    kill(-s.pid, SIGKILL);
    kill(s.pid, SIGKILL);
    // Whatever was written just before the kill is still in the pipes.
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0) continue;
      fcntl(fds[i], F_SETFL, O_NONBLOCK);
      ssize_t n;
      while ((n = read(fds[i], buf, sizeof buf)) > 0) into[i]->append(buf, static_cast<size_t>(n));
    }
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!killed) {
    // The program ended; anything it left behind in its group goes too.
    kill(-s.pid, SIGKILL);
  }
  cleanup::removeChildGroup(s.pid);
  r.error = exitError(status, killed);
  return r;
}

}  // namespace

std::string lookPath(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : "";
  const char* pathEnv = std::getenv("PATH");
  std::string path = pathEnv ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
  for (const auto& dir : split(path, ":")) {
    // An empty or relative entry names the working directory (or one below
    // it), which may be anybody's: a "ping" lying there is never run.
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return "";
}

bool commandExists(const std::string& name) { return !lookPath(name).empty(); }

CmdResult runCmd(Duration timeout, const std::string& name, const std::vector<std::string>& args) {
  auto deadline = Clock::now() + timeout;
  Spawned s = spawn(name, args, Stderr::Join);
  if (!s.error.empty()) return CmdResult{"", s.error};
  return collect(s, deadline);
}

HiddenCmd::HiddenCmd(Duration timeout, std::string name, std::vector<std::string> args)
    : deadline_(Clock::now() + timeout), name_(std::move(name)), args_(std::move(args)) {}

CmdResult HiddenCmd::output() {
  Spawned s = spawn(name_, args_, keepErrors_ ? Stderr::Apart : Stderr::Discard);
  if (!s.error.empty()) return CmdResult{"", s.error};
  return collect(s, deadline_);
}

std::unique_ptr<HiddenCmd> hiddenCmdTimeout(Duration timeout, const std::string& name,
                                            const std::vector<std::string>& args) {
  return std::make_unique<HiddenCmd>(timeout, name, args);
}

std::string shortenDialError(const std::string& err) {
  std::string s = err;
  auto i = s.find(": ");
  if (i != std::string::npos && i > 0 && i + 2 < s.size()) {
    s = s.substr(i + 2);
    auto j = s.rfind(": ");
    if (j != std::string::npos && j > 0) s = s.substr(j + 2);
  }
  return s;
}

}  // namespace corvane
