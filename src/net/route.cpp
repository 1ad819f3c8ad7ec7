#include "net/route.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "net/dial.h"

namespace corvane::net {

namespace {

struct Request {
  nlmsghdr nh;
  rtmsg rt;
  char attrs[64];
};

void addAttr(Request& req, unsigned short type, const void* data, size_t len) {
  auto* rta = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req) + NLMSG_ALIGN(req.nh.nlmsg_len));
  rta->rta_type = type;
  rta->rta_len = static_cast<unsigned short>(RTA_LENGTH(len));
  std::memcpy(RTA_DATA(rta), data, len);
  req.nh.nlmsg_len = NLMSG_ALIGN(req.nh.nlmsg_len) + RTA_ALIGN(rta->rta_len);
}

}  // namespace

RouteChoice routeTo(const IPAddr& dst) {
  RouteChoice out;
  Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd) {
    out.err = "route get: " + errnoText(errno);
    return out;
  }
  const bool v4 = dst.is4();
  Request req{};
  req.nh.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  req.nh.nlmsg_type = RTM_GETROUTE;
  req.nh.nlmsg_flags = NLM_F_REQUEST;
  req.nh.nlmsg_seq = 1;
  req.rt.rtm_family = v4 ? AF_INET : AF_INET6;
  req.rt.rtm_dst_len = v4 ? 32 : 128;
  addAttr(req, RTA_DST, v4 ? dst.b.data() + 12 : dst.b.data(), v4 ? 4 : 16);

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), &req, req.nh.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    out.err = "route get: " + errnoText(errno);
    return out;
  }
  pollfd p{fd.get(), POLLIN, 0};
  if (::poll(&p, 1, 2000) <= 0) {
    out.err = "route get: no answer from the kernel";
    return out;
  }
  alignas(nlmsghdr) char buf[8192];
  ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
  if (n < 0) {
    out.err = "route get: " + errnoText(errno);
    return out;
  }
  auto len = static_cast<unsigned>(n);
  for (auto* nh = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(nh, len); nh = NLMSG_NEXT(nh, len)) {
    if (nh->nlmsg_type == NLMSG_ERROR) {
      const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(nh));
      out.err = "route get: " + errnoText(e->error < 0 ? -e->error : e->error);
      return out;
    }
    if (nh->nlmsg_type != RTM_NEWROUTE) continue;
    const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(nh));
    out.protocol = rt->rtm_protocol;
    out.local = rt->rtm_type == RTN_LOCAL;
    auto attrLen = static_cast<unsigned>(RTM_PAYLOAD(nh));
    for (auto* a = RTM_RTA(rt); RTA_OK(a, attrLen); a = RTA_NEXT(a, attrLen)) {
      if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int)) {
        int index = 0;
        std::memcpy(&index, RTA_DATA(a), sizeof index);
        char name[IF_NAMESIZE] = {};
        if (::if_indextoname(static_cast<unsigned>(index), name)) out.iface = name;
      } else if (a->rta_type == RTA_GATEWAY && RTA_PAYLOAD(a) == 4) {
        out.gateway = IPAddr::fromV4(RTA_DATA(a));
      } else if (a->rta_type == RTA_GATEWAY && RTA_PAYLOAD(a) == 16) {
        out.gateway = IPAddr::fromV6(RTA_DATA(a));
      }
    }
    if (out.iface.empty()) out.err = "route get: no outgoing interface";
    return out;
  }
  out.err = "route get: no route in the kernel's answer";
  return out;
}

}  // namespace corvane::net
