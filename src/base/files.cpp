#include "base/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/cleanup.h"
#include "base/text.h"

namespace corvane {

namespace {

using Clock = std::chrono::steady_clock;

// Writes everything, waiting (bounded) while a non-blocking descriptor is
// full; "" or the errno text.
std::string writeAll(int fd, const std::string& text, Duration stallLimit) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      int pr = ::poll(&p, 1, static_cast<int>(std::max<long long>(1, toMillis(stallLimit))));
      if (pr == 0) return "i/o timeout";
      if (pr < 0 && errno != EINTR) return errnoText(errno);
      continue;
    }
    return errnoText(n < 0 ? errno : EIO);
  }
  return "";
}

// The directory part of a path ("." for a bare name).
std::string dirOf(const std::string& p) {
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}
std::string baseOf(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string writeDirect(const std::string& path, const std::string& text, Duration openWait, Duration stallLimit) {
  // Non-blocking open: a FIFO without a reader fails at once (ENXIO)
  // instead of hanging, and is retried for a while in case the reader is
  // about to start.
  auto until = Clock::now() + openWait;
  int fd;
  while (true) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) break;
    int e = errno;
    if (e == EINTR) continue;
    if (e == ENXIO && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    return "open " + path + ": " + errnoText(e);
  }
  std::string err = writeAll(fd, text, stallLimit);
  if (!err.empty()) {
    ::close(fd);
    return "write " + path + ": " + err;
  }
  if (::close(fd) != 0 && errno != EINTR) return "close " + path + ": " + errnoText(errno);
  return "";
}

// Moves the finished temporary onto its name. Without `replace` a name that
// is taken stays as it is and the move fails with EEXIST; a file system
// that cannot say so atomically is asked first.
int takeName(const std::string& tmp, const std::string& target, bool replace) {
  if (replace) return ::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return EEXIST;
  return ::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

std::string replaceWhole(const std::string& shown, const std::string& target, const std::string& text,
                         const struct stat* existing, Duration stallLimit, bool replace = true,
                         bool* taken = nullptr) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = dirOf(target);
  std::string tmp;
  int fd = -1;
  for (int tries = 0; tries < 100 && fd < 0; ++tries) {
    tmp = dir + "/." + baseOf(target) + strf(".tmp-%d-%u", static_cast<int>(::getpid()), counter++);
    // 0644 through open, so the umask applies as for any new file.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno != EEXIST) return "open " + shown + ": " + errnoText(errno);
  }
  if (fd < 0) return "open " + shown + ": " + errnoText(EEXIST);
  bool tracked = cleanup::addTempFile(tmp);
  auto fail = [&](const std::string& what) {
    ::close(fd);
    ::unlink(tmp.c_str());
    if (tracked) cleanup::removeTempFile(tmp);
    return what;
  };
  if (existing) ::fchmod(fd, existing->st_mode & 07777);
  std::string err = writeAll(fd, text, stallLimit);
  if (!err.empty()) return fail("write " + shown + ": " + err);
  // On disk before it takes the name: a crash right after the rename must
  // not leave an empty report behind.
  if (::fsync(fd) != 0 && errno != EINVAL) return fail("write " + shown + ": " + errnoText(errno));
  if (::close(fd) != 0) {
    fd = -1;
    int e = errno;
    ::unlink(tmp.c_str());
    if (tracked) cleanup::removeTempFile(tmp);
    return "close " + shown + ": " + errnoText(e);
  }
  if (int e = takeName(tmp, target, replace); e != 0) {
    if (taken) *taken = e == EEXIST;
    ::unlink(tmp.c_str());
    if (tracked) cleanup::removeTempFile(tmp);
    return "rename " + shown + ": " + errnoText(e);
  }
  if (tracked) cleanup::removeTempFile(tmp);
  return "";
}

}  // namespace

std::string writeFileSafely(const std::string& path, const std::string& text, Duration openWait,
                            Duration stallLimit) {
  if (path.empty()) return "open : " + errnoText(ENOENT);
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) != 0) {
    // Not there yet (or not visible to us): create it through a temporary.
    return replaceWhole(path, path, text, nullptr, stallLimit);
  }
  if (S_ISREG(lst.st_mode)) return replaceWhole(path, path, text, &lst, stallLimit);
  // /dev/stdout and friends are links into /proc to an open descriptor:
  // replacing what they resolve to would pull the file from under the
  // shell's redirection, so they are always written in place.
  auto special = [](const std::string& p) { return startsWith(p, "/dev/") || startsWith(p, "/proc/"); };
  char link[PATH_MAX];
  ssize_t ln = S_ISLNK(lst.st_mode) ? ::readlink(path.c_str(), link, sizeof link - 1) : -1;
  if (ln > 0) link[ln] = '\0';
  if (S_ISLNK(lst.st_mode) && !special(path) && !(ln > 0 && special(link))) {
    struct stat st {};
    char resolved[PATH_MAX];
    // A link to a regular file: replace the file it points to, so the link
    // itself stays.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::realpath(path.c_str(), resolved))
      return replaceWhole(path, resolved, text, &st, stallLimit);
  }
  // A device, a FIFO, a socket, a dangling link or a link to one of these:
  // written in place, never removed.
  return writeDirect(path, text, openWait, stallLimit);
}

std::string checkWritable(const std::string& path) {
  if (path.empty()) return "open : " + errnoText(ENOENT);
  std::string target = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "open " + path + ": " + errnoText(EISDIR);
    if (!S_ISREG(st.st_mode)) return "";  // a device or FIFO: written in place
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
  }
  // The temporary of a replacement lives beside the target: try one there.
  static std::atomic<unsigned> counter{0};
  const std::string probe =
      dirOf(target) + "/." + baseOf(target) + strf(".probe-%d-%u", static_cast<int>(::getpid()), counter++);
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return "open " + path + ": " + errnoText(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return "";
}

std::string writeNewFile(const std::string& path, const std::string& text, bool* taken) {
  if (taken) *taken = false;
  if (path.empty()) return "open : " + errnoText(ENOENT);
  return replaceWhole(path, path, text, nullptr, std::chrono::seconds(30), /*replace=*/false, taken);
}

}  // namespace corvane
