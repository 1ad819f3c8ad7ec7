// Writing a file the user named without ever destroying what it named.
#pragma once

#include <string>

#include "base/json_writer.h"  // Duration

namespace corvane {

// Writes text to path. A regular file (or a name not yet taken, or a
// symbolic link to a regular file) is replaced whole: the text goes to a
// temporary file in the same directory, which is renamed over the target
// only once everything is written, so a failure (full disk, interruption)
// leaves the old file, or no file, as it was. Anything else that exists
// under the name (a device such as /dev/stdout, a FIFO, a link to one) is
// written directly and never removed or truncated by us. Opening a FIFO
// that has no reader waits at most `openWait`; a write that makes no
// progress for `stallLimit` fails. New files get permission bits 0644
// (before the umask); a replaced file keeps its own. Returns "" or the
// reason, as "open <path>: ...", "write <path>: ..." or "rename <path>: ...".
std::string writeFileSafely(const std::string& path, const std::string& text,
                            Duration openWait = std::chrono::seconds(10),
                            Duration stallLimit = std::chrono::seconds(30));

// Whether writeFileSafely(path, ...) could write there, asked before a
// long run instead of learnt after it: a name that is a directory, or a
// folder that is missing, read-only or not ours, fails with the same
// reasons ("open <path>: ..."). The folder is tried for real (a file is
// created there and removed at once), so a read-only mount or a full inode
// table shows too. Devices and FIFOs, written in place, pass unopened.
std::string checkWritable(const std::string& path);

// Writes text to a new file named path, through a temporary like
// writeFileSafely, but never over anything: when the name is taken (by a
// file, a link or anything else) nothing is written, *taken is set and the
// reason is "rename <path>: file exists".
std::string writeNewFile(const std::string& path, const std::string& text, bool* taken = nullptr);

}  // namespace corvane
