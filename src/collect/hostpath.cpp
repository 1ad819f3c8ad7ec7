#include "collect/hostpath.h"

#include <fstream>
#include <iterator>

namespace corvane {

namespace {
std::string& rootRef() {
  static std::string root;
  return root;
}
}  // namespace

void setFixtureRoot(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  rootRef() = std::move(root);
}

const std::string& fixtureRoot() { return rootRef(); }

std::string hostPath(std::string_view absolute) { return rootRef() + std::string(absolute); }

bool readFile(const std::string& path, std::string& out, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.clear();
  char buf[8192];
  while (out.size() < limit && in.read(buf, static_cast<std::streamsize>(std::min(sizeof buf, limit - out.size())))) {
    out.append(buf, static_cast<size_t>(in.gcount()));
  }
  if (out.size() < limit) out.append(buf, static_cast<size_t>(in.gcount()));
  return !in.bad();
}

std::string readHostFile(std::string_view absolute) {
  std::string out;
  if (!readFile(hostPath(absolute), out)) return "";
  return out;
}

}  // namespace corvane
