// Replacing a file so that it is either wholly the new content or untouched.
#pragma once

#include <filesystem>
#include <string_view>

#include "problem/result.h"

namespace tolvane {

enum class TSaveFault {
  CreateFailed,  // the new file cannot be made (or the target may not be replaced)
  WriteFailed,   // writing, flushing or renaming it failed
};

// Nothing on success. The message is "cannot create: " or "cannot write: " and the fault; the
// detail the fault alone: for WriteFailed "Disk full", "File access denied" or the system's
// description, for CreateFailed the system's description.
using TSaveResult = TResult<void, TSaveFault>;

// Writes bytes to a new temporary file in path's folder, flushes it to disk and renames it over
// path. A failure before the rename leaves path as it was and removes the temporary file. Once
// the rename is made, path holds the whole new content; if the folder then cannot be flushed
// to disk, WriteFailed is still reported (the rename may not survive a power loss, and the old
// content cannot be brought back), so a save is reported done only when it is durable. An
// existing path keeps its permissions; one that may not be written (no write permission at all,
// or none for this user) is not replaced. A symbolic link is followed: the file it names is
// replaced.
TSaveResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Past its file-size limit a process is stopped by SIGXFSZ in the middle of a write, leaving
// the temporary file behind. With the signal ignored the write fails with EFBIG instead, and
// the save reports "Disk full" and cleans up. Programs that save call this once at start.
void IgnoreFileSizeLimitSignal();

}  // namespace tolvane
