// Shared by the fuzz targets: a failed check aborts with a message (libFuzzer then saves the
// input as a crash), a scratch folder for files, and comparing problems field by field.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "problem/work_matrices.h"

// message: anything std::string can be built from, to say which input broke which promise.
#define FUZZ_CHECK(condition, message)                                                      \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", __FILE__, __LINE__, #condition, \
                   std::string(message).c_str());                                           \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

// The entry of a target that reads its input as text: check(std::string_view) returns what
// libFuzzer is to be told (0, or -1 to keep the input out of the corpus).
#define FUZZ_TEXT_TARGET(check)                                                       \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return check(std::string_view(reinterpret_cast<const char*>(data), size));        \
  }

namespace tolvane::fuzz {

// A folder of this process's own for the files a target writes; removed at exit. Under
// /dev/shm where there is one, because the atomic writer syncs every file it saves.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path(ec);
    std::string pattern = (base / "tolvane-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return std::filesystem::path(pattern);
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  (void)cleanup;
  return dir;
}

// Every stored field of every row, unused rows and columns included.
inline bool SameMatrix(const TWorkMatrix& a, const TWorkMatrix& b) {
  for (int i = 0; i <= MaxElements; ++i) {
    if (a[i].Values != b[i].Values || a[i].RowSum != b[i].RowSum || a[i].Id != b[i].Id)
      return false;
  }
  return true;
}

inline bool SameProblem(const TProblem& a, const TProblem& b) {
  return a.GridSize == b.GridSize && SameMatrix(a.MatrixC, b.MatrixC) &&
         SameMatrix(a.MatrixD, b.MatrixD);
}

// A problem whose every field comes from a small generator seeded by seed, so that a load that
// touches what it should not shows up.
inline TProblem NoiseProblem(std::uint32_t seed, std::uint16_t gridSize) {
  TProblem problem;
  problem.GridSize = gridSize;
  std::uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (TWorkMatrix* matrix : {&problem.MatrixC, &problem.MatrixD}) {
    for (TMatrixRow& row : matrix->Rows) {
      for (std::uint16_t& value : row.Values) value = static_cast<std::uint16_t>(next());
      row.RowSum = next();
      row.Id = static_cast<std::uint16_t>(next());
    }
  }
  return problem;
}

inline std::uint16_t WordAt(const std::uint8_t* bytes, std::size_t index) {
  return static_cast<std::uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

}  // namespace tolvane::fuzz
