#include "test_problems.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tolvane::testing {

TProblem MakeProblem(const TRows& c, const TRows& d) {
  TProblem problem;
  const auto n = c.size();
  problem.GridSize = static_cast<std::uint16_t>(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      problem.MatrixC.Rows[i + 1].Values[j + 1] = c[i][j];
      problem.MatrixD.Rows[i + 1].Values[j + 1] = d[i][j];
    }
  }
  return problem;
}

TRows RowsOf(const TWorkMatrix& matrix, int n) {
  TRows rows(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    rows[static_cast<std::size_t>(i - 1)].assign(matrix[i].Values.begin() + 1,
                                                 matrix[i].Values.begin() + 1 + n);
  }
  return rows;
}

bool SameProblem(const TProblem& a, const TProblem& b) {
  auto sameMatrix = [](const TWorkMatrix& x, const TWorkMatrix& y) {
    for (std::size_t i = 0; i < x.Rows.size(); ++i) {
      if (x.Rows[i].Values != y.Rows[i].Values || x.Rows[i].Id != y.Rows[i].Id ||
          x.Rows[i].RowSum != y.Rows[i].RowSum) {
        return false;
      }
    }
    return true;
  };
  return a.GridSize == b.GridSize && sameMatrix(a.MatrixC, b.MatrixC) &&
         sameMatrix(a.MatrixD, b.MatrixD);
}

TProblem RandomProblem(int n, unsigned seed, std::uint16_t maxEntry) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> entry(0, maxEntry);
  TProblem problem;
  problem.GridSize = static_cast<std::uint16_t>(n + 1);
  for (TWorkMatrix* matrix : {&problem.MatrixC, &problem.MatrixD}) {
    for (auto& row : matrix->Rows) {
      for (auto& value : row.Values) value = static_cast<std::uint16_t>(entry(random));
    }
  }
  return problem;
}

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Give back write permission that a test took away, so everything can be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TTempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tolvane::testing
