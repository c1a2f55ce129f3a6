#include "qap_test_support.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include "io/qaplib_text.h"

namespace tolvane::testing {
namespace {

std::string QaplibPath(const std::string& name, const char* extension) {
  return std::string(TOLVANE_TEST_DATA) + "/qaplib/" + name + extension;
}

}  // namespace

std::vector<std::int64_t> RandomQapMatrix(int n, std::mt19937_64& random, std::int64_t maxEntry,
                                          bool symmetric, bool diagonal) {
  std::vector<std::int64_t> m(static_cast<std::size_t>(n * n), 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (symmetric && j < i) {
        m[static_cast<std::size_t>(i * n + j)] = m[static_cast<std::size_t>(j * n + i)];
      } else if (i != j || diagonal) {
        m[static_cast<std::size_t>(i * n + j)] =
            static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(maxEntry + 1));
      }
    }
  }
  return m;
}

TQapInstance RandomQapInstance(int n, std::uint64_t seed, std::int64_t maxEntry, bool symmetricC,
                               bool symmetricD, bool diagonals) {
  std::mt19937_64 random(seed);
  TQapInstance instance;
  instance.Size = n;
  instance.Connections = RandomQapMatrix(n, random, maxEntry, symmetricC, diagonals);
  instance.Distances = RandomQapMatrix(n, random, maxEntry, symmetricD, diagonals);
  return instance;
}

std::vector<int> IdentityPlacement(int n) {
  std::vector<int> p(static_cast<std::size_t>(n));
  std::iota(p.begin(), p.end(), 0);
  return p;
}

double BruteForceLength(const TQapInstance& instance) {
  std::vector<int> p = IdentityPlacement(instance.Size);
  double best = QapLength(instance, p);
  while (std::next_permutation(p.begin(), p.end())) best = std::min(best, QapLength(instance, p));
  return best;
}

TQapInstance LoadQaplibInstance(const std::string& name) {
  const std::string path = QaplibPath(name, ".dat");
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::stringstream text;
  text << file.rdbuf();
  const auto problem = ParseQaplibText(text.str());
  if (!problem) throw std::runtime_error(path + ": " + problem.Message());
  return QapInstanceFromProblem(*problem);
}

double LoadQaplibOptimalLength(const std::string& name) {
  const std::string path = QaplibPath(name, ".sln");
  std::ifstream solution(path);
  int n = 0;
  std::int64_t optimum = 0;
  if (!(solution >> n >> optimum)) throw std::runtime_error("cannot read " + path);
  return 0.5 * static_cast<double>(optimum);
}

}  // namespace tolvane::testing
