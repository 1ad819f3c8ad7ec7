// What an interrupted run must tidy up before it ends: the process groups of
// the tools it started (they sit in groups of their own, so the terminal's
// Ctrl+C never reaches them) and the temporary files of writes in progress
// (the file they would replace stays as it was). Both lists are fixed-size
// and lock-free so the signal handler can walk them.
#pragma once

#include <sys/types.h>

#include <string>

namespace corvane::cleanup {

void addChildGroup(pid_t pgid);
void removeChildGroup(pid_t pgid);

// Returns false when every slot is taken (the write then goes on untracked).
bool addTempFile(const std::string& path);
void removeTempFile(const std::string& path);

// SIGINT and SIGTERM: kill the registered groups, delete the registered
// temporary files, then end with status 128 + the signal (130, 143).
void installSignalHandlers();

}  // namespace corvane::cleanup
