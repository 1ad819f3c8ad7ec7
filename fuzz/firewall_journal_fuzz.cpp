// What the host collectors read from iptables, nft and journalctl: whether
// a listing or ruleset filters anything, and how many error lines the
// journal gave. Line ends (LF or CRLF) and comment lines must not change a
// verdict; iptables judges each line alone, and nft's verdict, once a prefix
// shows a filter, stays whatever follows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "collect/host/hostinv_internal.h"

namespace {

bool blankOnly(std::string_view s) { return s.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  std::string_view in(reinterpret_cast<const char*>(data), size);

  // The same text with CRLF line ends and a comment line between lines.
  std::string crlf, commented;
  size_t newlines = 0;
  for (char c : in) {
    if (c == '\n') {
      crlf += "\r\n";
      commented += "\n# tables present\n";
      ++newlines;
    } else {
      crlf.push_back(c);
      commented.push_back(c);
    }
  }

  bool ipt = iptablesListingFilters(in);
  if (iptablesListingFilters(crlf) != ipt || iptablesListingFilters(commented) != ipt) __builtin_trap();
  bool anyLine = false;
  for (size_t at = 0; at <= in.size() && !anyLine;) {
    size_t nl = in.find('\n', at);
    std::string_view line = in.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    anyLine = iptablesListingFilters(line);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  if (anyLine != ipt) __builtin_trap();

  bool nft = nftRulesetFilters(in);
  if (nftRulesetFilters(crlf) != nft || nftRulesetFilters(commented) != nft) __builtin_trap();
  // A prefix of whole lines that filters makes the whole ruleset filter.
  size_t cut = in.find('\n', in.size() / 2);
  if (cut != std::string_view::npos && nftRulesetFilters(in.substr(0, cut)) && !nft) __builtin_trap();

  int n = countJournalLines(in);
  if (n < 0 || (n == 0) != blankOnly(in) || static_cast<size_t>(n) > newlines + 1) __builtin_trap();
  if (countJournalLines(" \n" + std::string(in) + "\r\n\t") != n) __builtin_trap();
  return 0;
}
