// What the group-symmetric reduction of the doubly nonnegative relaxation would buy on a
// problem: for each matrix (C and D), the order of its automorphism group (the permutations
// that leave it unchanged), its orbits on the rows and its orbitals (orbits on pairs), and the
// blocks of its centralizer algebra (the matrices that commute with the group), found by the
// numerical decomposition of Murota, Kanno, Kojima and Kojima ("A numerical algorithm for
// block-diagonal decomposition of matrix *-algebras", Japan J. Indust. Appl. Math. 27, 2010):
// each block k of size m_k appears d_k times. A lifted matrix fixed by the groups of C and D
// splits into blocks of order m_a(C) m_b(D), so one decomposition of order n^2 becomes several
// whose total cost is (sum m_a(C)^3) (sum m_b(D)^3) against n^6; the program prints that ratio.
//
// Usage: qap_symmetry FILE... (data files or QAPLIB text)
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "io/problem_reader.h"

namespace {

using tolvane::TQapInstance;

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// A square matrix and the search for its automorphisms.
class TAutomorphisms {
 public:
  TAutomorphisms(const std::vector<std::int64_t>& m, int n) : m_(m), n_(n) {
    // Rows told apart by their sorted entries and their diagonal: only rows alike so may map
    // to each other.
    std::vector<std::vector<std::int64_t>> keys(Idx(n));
    for (int i = 0; i < n; ++i) {
      auto& key = keys[Idx(i)];
      for (int j = 0; j < n; ++j) {
        if (j != i) key.push_back(At(i, j));
      }
      std::sort(key.begin(), key.end());
      key.push_back(At(i, i));
    }
    colour_.assign(Idx(n), 0);
    for (int i = 0; i < n; ++i) {
      colour_[Idx(i)] = i;
      for (int j = 0; j < i; ++j) {
        if (keys[Idx(j)] == keys[Idx(i)]) {
          colour_[Idx(i)] = colour_[Idx(j)];
          break;
        }
      }
    }
  }

  // The group's order as the product of the orbit lengths along the stabilizer chain, and the
  // automorphisms found on the way (a generating set).
  double Order(std::vector<std::vector<int>>& generators) {
    double order = 1;
    std::vector<int> fixed;
    for (int k = 0; k < n_; ++k) {
      int orbit = 1;  // k itself
      // The rows before k are fixed: k's orbit lies among the rows after it.
      for (int v = k + 1; v < n_; ++v) {
        if (colour_[Idx(v)] != colour_[Idx(k)]) continue;
        // Swapping two alike rows is an automorphism that fixes every other row.
        if (Swappable(k, v)) {
          std::vector<int> swap(Idx(n_));
          std::iota(swap.begin(), swap.end(), 0);
          std::swap(swap[Idx(k)], swap[Idx(v)]);
          ++orbit;
          generators.push_back(swap);
          continue;
        }
        std::vector<int> image(Idx(n_), -1);
        std::vector<char> used(Idx(n_), 0);
        for (const int f : fixed) {
          image[Idx(f)] = f;
          used[Idx(f)] = 1;
        }
        if (!Consistent(image, k, v)) continue;
        image[Idx(k)] = v;
        used[Idx(v)] = 1;
        if (Extend(image, used, 0)) {
          ++orbit;
          generators.push_back(image);
        }
      }
      order *= orbit;
      fixed.push_back(k);
    }
    return order;
  }

 private:
  std::int64_t At(int i, int j) const { return m_[Idx(i) * Idx(n_) + Idx(j)]; }

  bool Swappable(int i, int v) const {
    if (At(i, i) != At(v, v) || At(i, v) != At(v, i)) return false;
    for (int j = 0; j < n_; ++j) {
      if (j != i && j != v && (At(i, j) != At(v, j) || At(j, i) != At(j, v))) return false;
    }
    return true;
  }

  bool Consistent(const std::vector<int>& image, int i, int v) const {
    if (At(i, i) != At(v, v)) return false;
    for (int j = 0; j < n_; ++j) {
      const int w = image[Idx(j)];
      if (w < 0) continue;
      if (At(i, j) != At(v, w) || At(j, i) != At(w, v)) return false;
    }
    return true;
  }

  // Completes image (the rows from `from` on still open) to an automorphism; false when none.
  bool Extend(std::vector<int>& image, std::vector<char>& used, int from) {
    int i = from;
    while (i < n_ && image[Idx(i)] >= 0) ++i;
    if (i == n_) return true;
    for (int v = 0; v < n_; ++v) {
      if (used[Idx(v)] || colour_[Idx(v)] != colour_[Idx(i)] || !Consistent(image, i, v)) continue;
      image[Idx(i)] = v;
      used[Idx(v)] = 1;
      if (Extend(image, used, i + 1)) return true;
      image[Idx(i)] = -1;
      used[Idx(v)] = 0;
    }
    return false;
  }

  const std::vector<std::int64_t>& m_;
  int n_;
  std::vector<int> colour_;
};

int Find(std::vector<int>& parent, int x) {
  while (parent[Idx(x)] != x) x = parent[Idx(x)] = parent[Idx(parent[Idx(x)])];
  return x;
}

struct TSymmetry {
  double Order = 1;
  int Orbits = 0, Orbitals = 0;
  std::vector<std::pair<int, int>> Blocks;  // (size m_k, copies d_k)
  double CubeSum = 0;                       // sum of m_k^3
};

TSymmetry Analyse(const std::vector<std::int64_t>& m, int n) {
  TSymmetry result;
  std::vector<std::vector<int>> generators;
  TAutomorphisms search(m, n);
  result.Order = search.Order(generators);
  // Orbits and orbitals by joining each point and pair with its images.
  std::vector<int> points(Idx(n)), pairs(Idx(n) * Idx(n));
  std::iota(points.begin(), points.end(), 0);
  std::iota(pairs.begin(), pairs.end(), 0);
  for (const auto& g : generators) {
    for (int i = 0; i < n; ++i) {
      points[Idx(Find(points, i))] = Find(points, g[Idx(i)]);
      for (int j = 0; j < n; ++j) {
        const int from = i * n + j, to = g[Idx(i)] * n + g[Idx(j)];
        pairs[Idx(Find(pairs, from))] = Find(pairs, to);
      }
    }
  }
  std::vector<int> orbital(Idx(n) * Idx(n), -1), label(Idx(n) * Idx(n), -1);
  for (int p = 0; p < n * n; ++p) {
    const int root = Find(pairs, p);
    if (label[Idx(root)] < 0) label[Idx(root)] = result.Orbitals++;
    orbital[Idx(p)] = label[Idx(root)];
  }
  for (int i = 0; i < n; ++i) result.Orbits += Find(points, i) == i ? 1 : 0;
  // A random symmetric element of the algebra; its eigenspaces, joined by where a random
  // element links them, are the blocks (eigenspaces per block: its size; their dimension: its
  // copies).
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> weight(-1, 1);
  std::vector<double> w1(Idx(result.Orbitals)), w2(Idx(result.Orbitals));
  for (auto& w : w1) w = weight(random);
  for (auto& w : w2) w = weight(random);
  Eigen::MatrixXd a(n, n), b(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      a(i, j) = w1[Idx(orbital[Idx(i * n + j)])] + w1[Idx(orbital[Idx(j * n + i)])];
      b(i, j) = w2[Idx(orbital[Idx(i * n + j)])];
    }
  }
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(a);
  const Eigen::VectorXd& values = eigen.eigenvalues();
  const double tolerance = 1e-7 * std::max(1.0, values.cwiseAbs().maxCoeff());
  std::vector<int> start;  // first eigenvalue of each eigenspace
  for (int k = 0; k < n; ++k) {
    if (k == 0 || values[k] - values[k - 1] > tolerance) start.push_back(k);
  }
  start.push_back(n);
  const int spaces = static_cast<int>(start.size()) - 1;
  std::vector<int> joined(Idx(spaces));
  std::iota(joined.begin(), joined.end(), 0);
  const Eigen::MatrixXd& q = eigen.eigenvectors();
  for (int s = 0; s < spaces; ++s) {
    const auto qs = q.middleCols(start[Idx(s)], start[Idx(s) + 1] - start[Idx(s)]);
    for (int t = s + 1; t < spaces; ++t) {
      const auto qt = q.middleCols(start[Idx(t)], start[Idx(t) + 1] - start[Idx(t)]);
      if ((qs.transpose() * b * qt).norm() + (qt.transpose() * b * qs).norm() > 1e-6) {
        joined[Idx(Find(joined, s))] = Find(joined, t);
      }
    }
  }
  std::vector<int> size(Idx(spaces), 0), copies(Idx(spaces), 0);
  for (int s = 0; s < spaces; ++s) {
    const int root = Find(joined, s);
    ++size[Idx(root)];
    copies[Idx(root)] = start[Idx(s) + 1] - start[Idx(s)];
  }
  for (int s = 0; s < spaces; ++s) {
    if (size[Idx(s)] > 0) result.Blocks.emplace_back(size[Idx(s)], copies[Idx(s)]);
  }
  std::sort(result.Blocks.rbegin(), result.Blocks.rend());
  for (const auto& [blockSize, blockCopies] : result.Blocks) {
    result.CubeSum += std::pow(static_cast<double>(blockSize), 3);
  }
  return result;
}

std::string BlockText(const TSymmetry& s) {
  std::string text;
  for (std::size_t k = 0; k < s.Blocks.size() && k < 6; ++k) {
    text += (k ? "," : "") + std::to_string(s.Blocks[k].first) + "x" +
            std::to_string(s.Blocks[k].second);
  }
  if (s.Blocks.size() > 6) text += ",+" + std::to_string(s.Blocks.size() - 6);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qap_symmetry FILE...\n");
    return 2;
  }
  std::printf(
      "# problem n |Aut C| orbits orbitals blocks(size x copies) |Aut D| orbits orbitals "
      "blocks step-cost-ratio\n");
  int status = 0;
  for (int k = 1; k < argc; ++k) {
    const auto read = tolvane::ReadProblemFile(argv[k]);
    if (!read) {
      std::fprintf(stderr, "qap_symmetry: %s\n", read.Message().c_str());
      status = 1;
      continue;
    }
    const TQapInstance& instance = read->Instance;
    const int n = instance.Size;
    const TSymmetry c = Analyse(instance.Connections, n);
    const TSymmetry d = Analyse(instance.Distances, n);
    const double n3 = std::pow(static_cast<double>(n), 3);
    std::string name = argv[k];
    name = name.substr(name.find_last_of('/') + 1);
    std::printf("%s %d %.0f %d %d %s %.0f %d %d %s %.1f\n", name.c_str(), n, c.Order, c.Orbits,
                c.Orbitals, BlockText(c).c_str(), d.Order, d.Orbits, d.Orbitals,
                BlockText(d).c_str(), n3 * n3 / (c.CubeSum * d.CubeSum));
    std::fflush(stdout);
  }
  return status;
}
