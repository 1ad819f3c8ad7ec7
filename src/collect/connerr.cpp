#include "collect/connerr.h"

namespace corvane {

namespace {
char foldASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool containsFold(std::string_view text, std::string_view fragment) {
  if (fragment.empty()) return true;
  if (fragment.size() > text.size()) return false;
  for (size_t i = 0; i + fragment.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < fragment.size() && foldASCII(text[i + j]) == foldASCII(fragment[j])) ++j;
    if (j == fragment.size()) return true;
  }
  return false;
}

bool isConnRefused(std::string_view err) {
  return containsFold(err, "refused") || containsFold(err, "recusada") || containsFold(err, "reset") ||
         containsFold(err, "actively refused");
}

}  // namespace corvane
