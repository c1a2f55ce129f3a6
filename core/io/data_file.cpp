#include "io/data_file.h"

#include "io/file_io.h"

#include <algorithm>
#include <utility>

namespace tolvane {
namespace {

using file_io::FailureText;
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

TAdoption AdoptLoadedProblem(TProblem& problem, const TProblem& loaded,
                             const TAskAcceptCount& askAcceptCount,
                             const TCountChanged& countChanged) {
  if (loaded.GridSize != problem.GridSize) {
    if (!askAcceptCount(loaded.GridSize)) return TAdoption::Declined;
    problem.GridSize = loaded.GridSize;
    countChanged();
  }
  const int n = loaded.ElementCount();
  for (int m = 0; m < 2; ++m) {
    const TWorkMatrix& from = m == 0 ? loaded.MatrixC : loaded.MatrixD;
    TWorkMatrix& to = m == 0 ? problem.MatrixC : problem.MatrixD;
    for (int i = 1; i <= n; ++i) {
      std::copy_n(from[i].Values.begin() + 1, n, to[i].Values.begin() + 1);
    }
  }
  return TAdoption::Adopted;
}

int ReadDataFileImage(int fd, std::string& bytes) {
  if (bytes.size() < 2) {
    if (const int error = file_io::ReadMore(fd, bytes, 2 - bytes.size())) return error;
    if (bytes.size() < 2) return 0;
  }
  const std::uint16_t storedGridSize = WordAt(bytes, 0);
  if (storedGridSize < kMinGridSize || storedGridSize > kMaxGridSize) return 0;
  const auto needed = static_cast<std::size_t>(DataFileSize(storedGridSize - 1));
  if (bytes.size() >= needed) return 0;
  return file_io::ReadMore(fd, bytes, needed - bytes.size());
}

TLoadResult LoadDataFileBytes(TProblem& problem, std::string_view bytes,
                              const TAskAcceptCount& askAcceptCount,
                              const TCountChanged& countChanged) {
  if (bytes.size() < 2) {
    return {TLoadFault::CountUnreadable,
            std::string("file too short: no element count (") + kReadBeyondEnd + ")",
            kReadBeyondEnd};
  }
  const std::uint16_t storedGridSize = WordAt(bytes, 0);
  if (storedGridSize < kMinGridSize || storedGridSize > kMaxGridSize) {
    std::string fault = "the stored element count " + std::to_string(storedGridSize - 1) +
                        " is outside " + std::to_string(MinElements) + " .. " +
                        std::to_string(MaxElements);
    return {TLoadFault::CountOutOfRange, "not a valid data file: " + fault, fault};
  }
  const int n = storedGridSize - 1;
  if (bytes.size() < DataFileSize(n)) {
    return {TLoadFault::EntryUnreadable,
            "file too short for its " + std::to_string(n) + " elements (needs " +
                std::to_string(DataFileSize(n)) + " bytes): " + kReadBeyondEnd,
            kReadBeyondEnd};
  }

  TProblem loaded;
  loaded.GridSize = storedGridSize;
  std::size_t word = 1;
  for (TWorkMatrix* matrix : {&loaded.MatrixC, &loaded.MatrixD}) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        (*matrix)[i].Values[static_cast<std::size_t>(j)] = WordAt(bytes, word++);
      }
    }
  }
  return AdoptLoadedProblem(problem, loaded, askAcceptCount, countChanged);
}

TLoadResult LoadDataFile(TProblem& problem, const std::filesystem::path& path,
                         const TAskAcceptCount& askAcceptCount, const TCountChanged& countChanged) {
  const std::string name = path.string();
  auto fail = [&name](TLoadFault kind, const std::string& what, std::string detail) {
    return TLoadResult(kind, name + ": " + what, std::move(detail));
  };
  // Read-only access: loading writes nothing, so a read-only file loads.
  TFileDescriptor file;
  if (const int error = file_io::OpenForReading(path, file)) {
    return fail(TLoadFault::OpenFailed, "cannot open: " + SystemText(error), SystemText(error));
  }
  // The count first, then exactly the entries it needs: anything after them is never read.
  std::string bytes;
  if (const int error = ReadDataFileImage(file.get(), bytes)) {
    return fail(bytes.size() < 2 ? TLoadFault::CountUnreadable : TLoadFault::EntryUnreadable,
                "cannot read: " + SystemText(error), FailureText(error));
  }
  if (const int error = file.Close()) {
    return fail(TLoadFault::EntryUnreadable, "cannot read: " + SystemText(error),
                FailureText(error));
  }
  TLoadResult result = LoadDataFileBytes(problem, bytes, askAcceptCount, countChanged);
  if (!result) return fail(result.Kind(), result.Message(), result.Failure().Detail);
  return result;
}

}  // namespace tolvane
