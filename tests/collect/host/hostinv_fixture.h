// Fixture trees and fake tools for the host-inventory tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "collect/hostpath.h"

namespace corvane::testing {

// A temporary directory standing in for "/"; the collectors read it while
// the object lives.
class FixtureRoot {
 public:
  FixtureRoot() {
    char tmpl[] = "/tmp/corvane_hostinv_XXXXXX";
    root_ = mkdtemp(tmpl);
    setFixtureRoot(root_);
  }
  ~FixtureRoot() {
    setFixtureRoot("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  FixtureRoot(const FixtureRoot&) = delete;
  FixtureRoot& operator=(const FixtureRoot&) = delete;

  // Writes `content` at the logical path (e.g. "/proc/stat").
  void write(const std::string& logical, const std::string& content) const {
    std::filesystem::path p = root_ + logical;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void mkdir(const std::string& logical) const { std::filesystem::create_directories(root_ + logical); }
  // A file that exists but cannot be opened (like DMI serials for non-root).
  // Root reads everything, so callers check canRestrict() first.
  void writeUnreadable(const std::string& logical) const {
    write(logical, "secret\n");
    chmod((root_ + logical).c_str(), 0);
  }
  static bool canRestrict() { return geteuid() != 0; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// A directory of fake tools that becomes the whole PATH while the object
// lives, so tools missing from it are missing for the collector too.
class FakeTools {
 public:
  FakeTools() {
    char tmpl[] = "/tmp/corvane_tools_XXXXXX";
    dir_ = mkdtemp(tmpl);
    const char* old = std::getenv("PATH");
    hadPath_ = old != nullptr;
    if (old) oldPath_ = old;
    setenv("PATH", dir_.c_str(), 1);
  }
  ~FakeTools() {
    if (hadPath_) setenv("PATH", oldPath_.c_str(), 1);
    else unsetenv("PATH");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  // Adds a /bin/sh script; bodies use absolute paths for anything beyond
  // shell built-ins, since PATH holds only this directory.
  void add(const std::string& name, const std::string& body) const {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
  }
  // File in which scripts may record their calls.
  std::string logPath() const { return dir_ + "/calls.log"; }
  std::string log() const {
    std::ifstream in(logPath());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string oldPath_;
  bool hadPath_ = false;
};

}  // namespace corvane::testing
