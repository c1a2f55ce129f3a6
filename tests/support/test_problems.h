// Building problems and comparing them in tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "problem/work_matrices.h"

namespace tolvane::testing {

using TRows = std::vector<std::vector<std::uint16_t>>;

// A problem whose C and D are the given n x n rows.
TProblem MakeProblem(const TRows& c, const TRows& d);

// Rows 1 .. n, columns 1 .. n of a work matrix.
TRows RowsOf(const TWorkMatrix& matrix, int n);

// True when the two problems are the same in every stored field, unused rows and columns too.
bool SameProblem(const TProblem& a, const TProblem& b);

// A problem with entries drawn from a fixed seed, unused cells included.
TProblem RandomProblem(int n, unsigned seed, std::uint16_t maxEntry = 65535);

// A fresh empty folder under the system's temporary folder, removed when the object goes.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tolvane::testing
