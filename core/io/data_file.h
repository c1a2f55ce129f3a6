// The data file: GridSize, then C row by row, then D row by row, as unsigned 16-bit
// little-endian words. No header, no checksum.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "io/atomic_file.h"
#include "problem/result.h"
#include "problem/work_matrices.h"

namespace tolvane {

enum class TLoadFault {
  OpenFailed,       // the file cannot be opened for reading
  CountUnreadable,  // the file is shorter than one word (or its read failed)
  CountOutOfRange,  // the stored count is not 4 .. 51 (3 .. 50 elements)
  EntryUnreadable,  // the file is too short for its stored count (or its read failed)
};

// What a load of a sound file did. Declining is the user's answer to the count question, not a
// fault of the file, so it is a value: the problem is then as it was.
enum class TAdoption { Adopted, Declined };

// The message names the fault in one line ("file too short for its 5 elements (needs 102
// bytes): Read beyond end of file"; from a path, the path first); the detail is the fault alone
// ("Read beyond end of file", "File access denied", the system's text).
using TLoadResult = TResult<TAdoption, TLoadFault>;

// Asked with the stored GridSize when it differs from the problem's; true accepts it.
using TAskAcceptCount = std::function<bool(std::uint16_t storedGridSize)>;
// Called after GridSize has taken the file's value and before the entries are stored.
using TCountChanged = std::function<void()>;

// Size in bytes of a data file for n elements: 2 * (1 + 2n^2).
constexpr std::uintmax_t DataFileSize(int n) {
  return 2u * (1u + 2u * static_cast<std::uintmax_t>(n) * static_cast<std::uintmax_t>(n));
}

// The words of a data file for problem, in file order (GridSize, C, D).
std::string EncodeDataFile(const TProblem& problem);

// Writes problem to path atomically: the words go to a new temporary file in the same folder,
// which is flushed to disk and then renamed over path, as WriteFileAtomically promises. On a
// failure before the rename path is left as it was and the temporary file is removed. An existing
// path that may not be written is not replaced.
TSaveResult SaveDataFile(const TProblem& problem, const std::filesystem::path& path);

// Puts loaded, a problem read and checked whole, into problem as a load does: when the counts
// differ askAcceptCount is asked (false: Declined, nothing changes), then GridSize takes
// loaded's, countChanged is called and entries 1 .. n of both matrices are stored. Other cells
// of problem stay as they were.
TAdoption AdoptLoadedProblem(TProblem& problem, const TProblem& loaded,
                             const TAskAcceptCount& askAcceptCount,
                             const TCountChanged& countChanged);

// Reads a data file's bytes from fd onto bytes (which may hold its first bytes already): the
// count word, then, when the count is valid, exactly the entries it needs and nothing after
// them. Returns 0 or the errno value of a failed read.
int ReadDataFileImage(int fd, std::string& bytes);

// Loads an in-memory image of a data file into problem, with the same checks, question,
// results and promise as LoadDataFile (for input that has been read already, such as a pipe);
// its messages name no file.
TLoadResult LoadDataFileBytes(TProblem& problem, std::string_view bytes,
                              const TAskAcceptCount& askAcceptCount,
                              const TCountChanged& countChanged);

// Reads path into problem. Everything the stored count needs is read and checked before
// askAcceptCount is called and before anything changes: a failure, or Declined, leaves problem
// as it was. Only the bytes the stored count needs are read.
TLoadResult LoadDataFile(TProblem& problem, const std::filesystem::path& path,
                         const TAskAcceptCount& askAcceptCount, const TCountChanged& countChanged);

}  // namespace tolvane
