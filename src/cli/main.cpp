#include <csignal>
#include <string>
#include <vector>

#include "cli/app.h"

int main(int argc, char** argv) {
  // A closed pipe (report piped into head, say) must not kill the run with
  // SIGPIPE half-way through a probe; writes just fail instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::runMain(args);
}
