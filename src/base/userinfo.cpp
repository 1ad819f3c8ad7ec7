#include "base/userinfo.h"

namespace corvane {

namespace {

// Bounds of the userinfo (without its "@") inside url; false when none.
bool findUserinfo(std::string_view url, size_t& begin, size_t& end) {
  size_t start = url.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  size_t stop = url.find_first_of("/?#", start);
  if (stop == std::string_view::npos) stop = url.size();
  size_t at = url.substr(0, stop).rfind('@');
  if (at == std::string_view::npos || at < start) return false;
  begin = start;
  end = at;
  return true;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::string redactURLPassword(std::string_view url) {
  size_t b, e;
  if (!findUserinfo(url, b, e)) return std::string(url);
  size_t colon = url.substr(0, e).find(':', b);
  if (colon == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(e));
}

std::string stripURLUserinfo(std::string_view url) {
  size_t b, e;
  if (!findUserinfo(url, b, e)) return std::string(url);
  return std::string(url.substr(0, b)) + std::string(url.substr(e + 1));
}

std::string urlUserinfoWithPassword(std::string_view url) {
  size_t b, e;
  if (!findUserinfo(url, b, e)) return "";
  std::string_view ui = url.substr(b, e - b);
  return ui.find(':') == std::string_view::npos ? "" : std::string(ui);
}

void hideURLPasswordIn(std::string& text, std::string_view url) {
  const std::string ui = urlUserinfoWithPassword(url);
  if (ui.empty()) return;
  const size_t colon = ui.find(':');
  const std::string secret = ui.substr(colon + 1);
  replaceAll(text, ui + "@", ui.substr(0, colon + 1) + "***@");
  // A secret of a few characters would match ordinary text; the whole
  // userinfo above already covers the URLs themselves.
  if (secret.size() >= 4) replaceAll(text, secret, "***");
}

}  // namespace corvane
