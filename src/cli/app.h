#pragma once

#include <string>
#include <vector>

namespace corvane {

// The whole program: returns the exit status.
int runMain(const std::vector<std::string>& args);

}  // namespace corvane
