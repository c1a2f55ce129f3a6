#include "data_file.h"

#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace tolvane {
namespace {

using file_io::FailureText;
using file_io::ReadFully;
using file_io::SystemText;
using file_io::TFileDescriptor;

constexpr int kMinGridSize = MinElements + 1;
constexpr int kMaxGridSize = MaxElements + 1;
const char* const kReadBeyondEnd = "Read beyond end of file";

std::uint16_t WordAt(std::string_view bytes, std::size_t index) {
  const auto lo = static_cast<unsigned char>(bytes[2 * index]);
  const auto hi = static_cast<unsigned char>(bytes[2 * index + 1]);
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

void AppendWord(std::string& bytes, std::uint16_t word) {
  bytes.push_back(static_cast<char>(word & 0xFF));
  bytes.push_back(static_cast<char>(word >> 8));
}

}  // namespace

std::string EncodeDataFile(const TProblem& problem) {
  const int n = problem.ElementCount();
  std::string bytes;
  bytes.reserve(DataFileSize(n));
  AppendWord(bytes, problem.GridSize);
  for (const TWorkMatrix* matrix : {&problem.MatrixC, &problem.MatrixD}) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j)
        AppendWord(bytes, (*matrix)[i].Values[static_cast<std::size_t>(j)]);
    }
  }
  return bytes;
}

TSaveResult SaveDataFile(const TProblem& problem, const std::filesystem::path& path) {
  return WriteFileAtomically(path, EncodeDataFile(problem));
}

TLoadResult LoadDataFileBytes(TProblem& problem, std::string_view bytes,
                              const TAskAcceptCount& askAcceptCount,
                              const TCountChanged& countChanged) {
  TLoadResult result;
  if (bytes.size() < 2) {
    result.Outcome = TLoadOutcome::CountUnreadable;
    result.Message = kReadBeyondEnd;
    return result;
  }
  const std::uint16_t storedGridSize = WordAt(bytes, 0);
  result.StoredGridSize = storedGridSize;
  if (storedGridSize < kMinGridSize || storedGridSize > kMaxGridSize) {
    result.Outcome = TLoadOutcome::CountOutOfRange;
    result.Message = "the stored element count " + std::to_string(storedGridSize - 1) +
                     " is outside " + std::to_string(MinElements) + " .. " +
                     std::to_string(MaxElements);
    return result;
  }
  const int n = storedGridSize - 1;
  if (bytes.size() < DataFileSize(n)) {
    result.Outcome = TLoadOutcome::EntryUnreadable;
    result.Message = kReadBeyondEnd;
    return result;
  }

  if (storedGridSize != problem.GridSize) {
    if (!askAcceptCount(storedGridSize)) {
      result.Outcome = TLoadOutcome::Declined;
      return result;
    }
    problem.GridSize = storedGridSize;
    countChanged();
  }
  std::size_t word = 1;
  for (TWorkMatrix* matrix : {&problem.MatrixC, &problem.MatrixD}) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        (*matrix)[i].Values[static_cast<std::size_t>(j)] = WordAt(bytes, word++);
      }
    }
  }
  result.Outcome = TLoadOutcome::Loaded;
  return result;
}

TLoadResult LoadDataFile(TProblem& problem, const std::filesystem::path& path,
                         const TAskAcceptCount& askAcceptCount, const TCountChanged& countChanged) {
  TLoadResult result;
  // Read-only access: loading writes nothing, so a read-only file loads. O_NONBLOCK keeps a
  // named pipe from blocking the program; it does not affect regular files.
  TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    result.Outcome = TLoadOutcome::OpenFailed;
    result.Message = SystemText(errno);
    return result;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
    result.Outcome = TLoadOutcome::OpenFailed;
    result.Message = SystemText(S_ISDIR(info.st_mode) ? EISDIR : errno);
    return result;
  }

  // The count first, then exactly the entries it needs: anything after them is never read.
  std::string bytes(2, '\0');
  long got = ReadFully(file.get(), bytes.data(), 2);
  if (got == 2) {
    const std::uint16_t storedGridSize = WordAt(bytes, 0);
    if (storedGridSize >= kMinGridSize && storedGridSize <= kMaxGridSize) {
      bytes.resize(DataFileSize(storedGridSize - 1));
      const long entries = ReadFully(file.get(), bytes.data() + 2, bytes.size() - 2);
      if (entries < 0) {
        result.Outcome = TLoadOutcome::EntryUnreadable;
        result.StoredGridSize = storedGridSize;
        result.Message = FailureText(static_cast<int>(-entries));
        return result;
      }
      got += entries;
    }
  } else if (got < 0) {
    result.Outcome = TLoadOutcome::CountUnreadable;
    result.Message = FailureText(static_cast<int>(-got));
    return result;
  }
  bytes.resize(static_cast<std::size_t>(got));
  if (const int error = file.Close()) {
    result.Outcome = TLoadOutcome::EntryUnreadable;
    result.Message = FailureText(error);
    return result;
  }
  return LoadDataFileBytes(problem, bytes, askAcceptCount, countChanged);
}

}  // namespace tolvane
