#include "base/url.h"

#include "base/text.h"

namespace corvane {

bool hasURLScheme(std::string_view text, std::string_view scheme) {
  if (text.size() < scheme.size() + 3) return false;
  return toLower(text.substr(0, scheme.size())) == scheme && text.substr(scheme.size(), 3) == "://";
}

URLTarget splitURLTarget(std::string_view text) {
  URLTarget t;
  std::string s = trimSpace(text);
  if (auto i = s.find("://"); i != std::string::npos) {
    t.scheme = toLower(std::string_view(s).substr(0, i));
    s = s.substr(i + 3);
  }
  if (auto i = s.find_first_of("/?#"); i != std::string::npos) s = s.substr(0, i);
  if (auto at = s.rfind('@'); at != std::string::npos) s = s.substr(at + 1);  // userinfo
  std::string portText;
  if (!s.empty() && s[0] == '[') {
    auto close = s.find(']');
    if (close == std::string::npos) {
      t.host = s;
      return t;
    }
    t.host = s.substr(1, close - 1);
    if (close + 1 < s.size() && s[close + 1] == ':') portText = s.substr(close + 2);
  } else if (auto colon = s.find(':'); colon != std::string::npos && s.find(':', colon + 1) == std::string::npos) {
    t.host = s.substr(0, colon);
    portText = s.substr(colon + 1);
  } else {
    t.host = s;  // no port, or a bare IPv6 address
  }
  if (!portText.empty() && portText.size() <= 5 &&
      portText.find_first_not_of("0123456789") == std::string::npos) {
    int p = std::stoi(portText);
    if (p >= 1 && p <= 65535) t.port = p;
  }
  return t;
}

}  // namespace corvane
