#include "qap_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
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

std::vector<std::int64_t> GridDistances(int rows, int columns) {
  const int n = rows * columns;
  std::vector<std::int64_t> d(static_cast<std::size_t>(n * n));
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < n; ++l) {
      d[static_cast<std::size_t>(k * n + l)] =
          std::abs(k / columns - l / columns) + std::abs(k % columns - l % columns);
    }
  }
  return d;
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

TQapInstance RandomQapInstanceOf(const TRandomCase& c) {
  return RandomQapInstance(c.Size, c.Seed, c.MaxEntry, c.SymmetricC, c.SymmetricD, c.Diagonal);
}

TQapInstance LargeQapInstance(int n, std::int64_t maxC, std::int64_t top, std::int64_t spread,
                              std::uint64_t seed) {
  std::mt19937_64 random(seed);
  TQapInstance instance;
  instance.Size = n;
  instance.Connections = RandomQapMatrix(n, random, maxC, false, true);
  instance.Distances = RandomQapMatrix(n, random, spread, false, true);
  for (std::int64_t& d : instance.Distances) d = top - d;
  return instance;
}

TInt128 Objective128(const TQapInstance& instance, const std::vector<int>& p) {
  TInt128 sum = 0;
  for (int i = 0; i < instance.Size; ++i) {
    for (int j = 0; j < instance.Size; ++j) {
      sum += static_cast<TInt128>(instance.C(i, j)) *
             instance.D(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)]);
    }
  }
  return sum;
}

std::string LengthText128(TInt128 objective) {
  TInt128 whole = objective / 2;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
    whole /= 10;
  } while (whole > 0);
  return objective % 2 != 0 ? digits + ".5" : digits;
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

std::vector<int> RandomPinnedPositions(int n, int pins, std::mt19937_64& random) {
  std::vector<int> positions(static_cast<std::size_t>(n));
  std::iota(positions.begin(), positions.end(), 0);
  std::shuffle(positions.begin(), positions.end(), random);
  std::vector<int> pinned(static_cast<std::size_t>(n), -1);
  for (int k = 0; k < pins; ++k)
    pinned[static_cast<std::size_t>(k)] = positions[static_cast<std::size_t>(k)];
  return pinned;
}

std::int64_t BruteForceObjective(const TQapInstance& instance, const std::vector<int>& pinned) {
  std::vector<int> p =
      pinned.empty() ? std::vector<int>(static_cast<std::size_t>(instance.Size), -1) : pinned;
  std::vector<int> freeElements, freePositions;
  for (int i = 0; i < instance.Size; ++i) {
    if (p[static_cast<std::size_t>(i)] < 0) freeElements.push_back(i);
    if (std::find(p.begin(), p.end(), i) == p.end()) freePositions.push_back(i);
  }
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  do {
    for (std::size_t k = 0; k < freeElements.size(); ++k) {
      p[static_cast<std::size_t>(freeElements[k])] = freePositions[k];
    }
    best = std::min(best, QapObjective(instance, p));
  } while (std::next_permutation(freePositions.begin(), freePositions.end()));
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
