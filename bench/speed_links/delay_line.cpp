// A delay line for the shaped-link benchmark: this kernel has no netem, so
// the round trip of the simulated line is made here. The router namespace
// routes each direction into a TUN device of its own (with tbf as its
// qdisc, the rate limit); this program reads every packet from the device,
// holds it for the one-way delay and writes it back into the same device,
// from where the router forwards it on. Packets keep their order; nothing
// is dropped here (the tbf queue is the line's buffer).
//
//   delay_line TUN_A TUN_B ONE_WAY_DELAY_MS
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

long long nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int openTun(const char* name) {
  int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &ifr) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Packet {
  long long due;
  std::string data;
};

volatile std::sig_atomic_t done = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s TUN_A TUN_B ONE_WAY_DELAY_MS\n", argv[0]);
    return 2;
  }
  long long delay = static_cast<long long>(std::atof(argv[3]) * 1e6);
  int fds[2] = {openTun(argv[1]), openTun(argv[2])};
  if (fds[0] < 0 || fds[1] < 0) {
    std::perror("tun");
    return 1;
  }
  std::signal(SIGTERM, [](int) { done = 1; });
  std::signal(SIGINT, [](int) { done = 1; });
  std::deque<Packet> queue[2];
  std::vector<char> buf(65536);
  while (!done) {
    long long now = nowNs();
    int timeoutMs = 100;
    for (auto& q : queue)
      if (!q.empty()) timeoutMs = std::min<long long>(timeoutMs, std::max(0LL, (q.front().due - now) / 1000000));
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    // Sub-millisecond waits: spin through poll with a zero timeout.
    poll(p, 2, timeoutMs);
    now = nowNs();
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & POLLIN)) continue;
      for (int k = 0; k < 256; ++k) {
        ssize_t n = read(fds[i], buf.data(), buf.size());
        if (n <= 0) break;
        queue[i].push_back({now + delay, std::string(buf.data(), static_cast<size_t>(n))});
      }
    }
    now = nowNs();
    for (int i = 0; i < 2; ++i) {
      while (!queue[i].empty() && queue[i].front().due <= now) {
        const auto& d = queue[i].front().data;
        if (write(fds[i], d.data(), d.size()) < 0 && errno == EAGAIN) break;
        queue[i].pop_front();
      }
    }
  }
  return 0;
}
