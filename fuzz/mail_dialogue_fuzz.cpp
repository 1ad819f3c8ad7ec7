// A mail server's greeting and replies through the probes' dialogues
// (SMTP, IMAP and POP3 STARTTLS, and the capability listing of the
// implicit-TLS ports). The peer is held in memory and speaks in turns as a
// real one does: the greeting at once, each further turn only after our
// next command. A turn used up before our next command reads as a server
// gone silent (the step's time limit), the last one as the server closing.
//
// Input: the first byte picks the dialogue and how many bytes one read may
// return (a network splits the stream anywhere); the rest is the turns,
// separated by form feeds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "collect/audit/mailprobe.h"

namespace {

struct Peer {
  std::vector<std::string> turns;
  std::string stream;  // the turns released so far, as one stream
  size_t pos = 0;
  size_t chunk = 0;    // at most this many bytes per read (0: no limit)
  std::vector<std::string> commands;

  corvane::MailWire wire() {
    return {[this](const std::string& cmd) {
              commands.push_back(cmd);
              if (commands.size() < turns.size()) stream += turns[commands.size()];
              return true;
            },
            [this](char* buf, size_t n, std::string& err) -> long {
              if (pos == stream.size()) {
                if (commands.size() + 1 >= turns.size()) return 0;
                err = "i/o timeout";
                return -1;
              }
              size_t k = std::min(n, stream.size() - pos);
              if (chunk) k = std::min(k, chunk);
              std::memcpy(buf, stream.data() + pos, k);
              pos += k;
              return static_cast<long>(k);
            },
            [](corvane::Duration) {}};
  }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A line as stored: trimmed, one line of what the peer sent, never longer
// than the reader's line limit.
void checkLine(const std::string& l, std::string_view sent) {
  if (!l.empty() && (isBlank(l.front()) || isBlank(l.back()))) __builtin_trap();
  if (l.find('\n') != std::string::npos || l.size() > 64 * 1024) __builtin_trap();
  if (sent.find(l) == std::string_view::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  if (size == 0) return 0;
  const int mode = data[0] % 6;
  Peer peer;
  peer.chunk = (data[0] / 6) % 8 == 0 ? 0 : ((data[0] / 6) % 8) * 3 - 2;
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  for (size_t at = 0;;) {
    size_t ff = in.find('\f', at);
    peer.turns.emplace_back(in.substr(at, ff == std::string_view::npos ? std::string_view::npos : ff - at));
    if (ff == std::string_view::npos) break;
    at = ff + 1;
  }
  peer.stream = peer.turns[0];
  MailWire w = peer.wire();

  std::string banner = readBanner(w);
  checkLine(banner, peer.turns[0]);
  std::string cut = cutBanner(banner);
  if (cut.size() > 200 || (banner.size() <= 200 && cut != banner)) __builtin_trap();

  static const char* const kProtocols[] = {"SMTP", "IMAP", "POP3"};
  const std::string protocol = kProtocols[mode % 3];
  UpgradeResult up;
  if (mode < 3) {
    if (protocol == "SMTP") up = smtpProbeSTARTTLS(w, "mx.example.test");
    else if (protocol == "IMAP") up = imapProbeSTARTTLS(w);
    else up = pop3ProbeSTARTTLS(w);
  } else {
    up.first = probeCapabilities(w, protocol);
  }
  // A greeting of one line is read whole with the banner, so every later
  // line is a reply to our commands. (The later lines of a longer greeting
  // may or may not reach the next step, depending on where the stream was
  // split.)
  std::string replies;
  for (size_t i = 1; i < peer.turns.size(); ++i) replies += peer.turns[i];
  const std::string& g = peer.turns[0];
  bool oneLineGreeting = !g.empty() && g.find('\n') == g.size() - 1 && g.size() <= 4096;
  for (const auto& l : up.first) checkLine(l, oneLineGreeting ? replies : g + replies);

  // Our commands: the protocol's own, whole lines, nothing of the peer's
  // in them. The upgrade is asked for only when advertised, and counts
  // only when asked for.
  const char* first = protocol == "SMTP" ? "EHLO " : protocol == "IMAP" ? "A001 CAPABILITY\r\n" : "CAPA\r\n";
  const char* upgrade = protocol == "SMTP" ? "STARTTLS\r\n" : protocol == "IMAP" ? "A002 STARTTLS\r\n" : "STLS\r\n";
  if (peer.commands.empty() || !startsWith(peer.commands[0], first) || peer.commands.size() > (mode < 3 ? 2u : 1u))
    __builtin_trap();
  for (const auto& c : peer.commands)
    if (!endsWith(c, "\r\n") || c.find_first_of("\r\n") != c.size() - 2) __builtin_trap();
  bool advertised = false;
  for (const auto& l : up.first) {
    std::string u = l;
    for (auto& ch : u) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    advertised = advertised || (protocol == "POP3" ? u == "STLS" : contains(u, "STARTTLS"));
  }
  bool asked = peer.commands.size() == 2;
  if (asked && (peer.commands[1] != upgrade || !advertised)) __builtin_trap();
  if (up.second && !asked) __builtin_trap();
  const size_t maxLines = mode >= 3 ? 30 : protocol == "SMTP" ? 30 : protocol == "IMAP" ? 10 : 20;
  if (up.first.size() > maxLines) __builtin_trap();
  for (const auto& l : up.first)
    if ((protocol == "POP3" && l == ".") || (mode >= 3 && l.empty())) __builtin_trap();
  return 0;
}
