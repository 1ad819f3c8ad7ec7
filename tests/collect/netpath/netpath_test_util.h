// Helpers shared by the network-path tests: fixture files, fake programs on
// PATH, temporary directories and isolated network namespaces.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "collect/cmd.h"

namespace corvane::testutil {

// Contents of tests/fixtures/netpath/<name>.
inline std::string netpathFixture(const std::string& name) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/fixtures/netpath/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Contents of any file, "" when unreadable.
inline std::string netpathFixtureAbs(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-netpath-XXXXXX").string();
    char* p = mkdtemp(tmpl.data());
    path_ = p ? p : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file below the directory (creating parents); 0755 for scripts.
  std::string write(const std::string& rel, const std::string& content, bool executable = false) const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    std::filesystem::create_directories(p.parent_path());
    {
      std::ofstream out(p, std::ios::binary | std::ios::trunc);
      out << content;
    }
    std::filesystem::permissions(p, executable ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
    return p.string();
  }

 private:
  std::string path_;
};

// Sets PATH for the lifetime of the object and restores it afterwards.
class ScopedPath {
 public:
  // prepend: dir goes first on the current PATH; else PATH becomes dir only.
  ScopedPath(const std::string& dir, bool prepend) {
    const char* p = std::getenv("PATH");
    had_ = p != nullptr;
    old_ = p ? p : "";
    std::string v = prepend ? dir + ":" + old_ : dir;
    setenv("PATH", v.c_str(), 1);
  }
  ~ScopedPath() {
    if (had_) setenv("PATH", old_.c_str(), 1);
    else unsetenv("PATH");
  }

 private:
  std::string old_;
  bool had_ = false;
};

inline bool writeProcFile(const char* path, const std::string& v) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, v.data(), v.size()) == static_cast<ssize_t>(v.size());
  ::close(fd);
  return ok;
}

// A namespace's set-up: `lo` up, and a veth whose far side 10.9.0.2 swallows
// everything (a permanent neighbour entry with nobody behind it), for probes
// that must see a peer stay silent.
inline const std::string kSwallowingPeerSetup = R"(
ip link set lo up
ip link add v0 type veth peer name v1
ip addr add 10.9.0.1/24 dev v0
ip link set v0 up
ip link set v1 up
ip neigh add 10.9.0.2 lladdr 02:00:00:00:00:99 dev v0 nud permanent
)";

// Runs `fn` in a forked child that first enters new user and network (and,
// with mountNs, mount) namespaces and runs `setup` with bash there as the
// namespace's root. Returns what fn returned, or nothing when namespaces
// cannot be made on this machine (the caller then skips). A failing setup
// makes the text start with "SETUP FAILED". No packet can leave: the new
// network namespace has only what the setup script creates.
inline std::optional<std::string> inNetNamespace(const std::string& setup, const std::function<std::string()>& fn,
                                                 bool mountNs = false) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  uid_t uid = getuid();
  gid_t gid = getgid();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    close(fds[0]);
    std::string out;
    int flags = CLONE_NEWUSER | CLONE_NEWNET | (mountNs ? CLONE_NEWNS : 0);
    if (unshare(flags) != 0) {
      out = "\x01UNAVAILABLE";
    } else {
      writeProcFile("/proc/self/setgroups", "deny");
      writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
      if (mountNs) mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
      CmdResult r = runCmd(std::chrono::seconds(60), "/bin/bash", {"-c", "set -e\n" + setup});
      out = r.ok() ? fn() : "SETUP FAILED: " + r.error + "\n" + r.output;
    }
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (out == "\x01UNAVAILABLE") return std::nullopt;
  return out;
}

}  // namespace corvane::testutil
