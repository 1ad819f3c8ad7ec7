// Every reader of /proc, /sys and /etc asks here for its path, so tests can
// point the collectors at a fixture tree instead of the live system.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// "" (the default) means the live system.
void setFixtureRoot(std::string root);
const std::string& fixtureRoot();

// hostPath("/proc/net/route") -> fixture root + "/proc/net/route".
std::string hostPath(std::string_view absolute);

// Reads a whole file (or at most `limit` bytes); false when it cannot.
bool readFile(const std::string& path, std::string& out, size_t limit = 16 * 1024 * 1024);
// Convenience: readFile(hostPath(p)), "" when unreadable.
std::string readHostFile(std::string_view absolute);

}  // namespace corvane
