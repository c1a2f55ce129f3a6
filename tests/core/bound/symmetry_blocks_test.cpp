#include "bound/symmetry_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bound/dnn_bound.h"
#include "bound/projected_problem.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

// Distances between the corners of the d-dimensional cube: the number of differing bits.
std::vector<std::int64_t> HammingDistances(int d) {
  const int n = 1 << d;
  std::vector<std::int64_t> distances(Idx(n * n));
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      distances[Idx(x * n + y)] = std::popcount(static_cast<unsigned>(x ^ y));
    }
  }
  return distances;
}

// The permutations of 0 .. n - 1 that keep the row-major matrix unchanged, by brute force.
std::vector<std::vector<int>> Automorphisms(const std::vector<std::int64_t>& m, int n) {
  std::vector<std::vector<int>> found;
  std::vector<int> p(Idx(n));
  std::iota(p.begin(), p.end(), 0);
  do {
    bool keeps = true;
    for (int i = 0; i < n && keeps; ++i) {
      for (int j = 0; j < n && keeps; ++j)
        keeps = m[Idx(p[Idx(i)] * n + p[Idx(j)])] == m[Idx(i * n + j)];
    }
    if (keeps) found.push_back(p);
  } while (std::next_permutation(p.begin(), p.end()));
  return found;
}

// The 0/1 matrices of the orbits of the group (closed under composition) on pairs.
std::vector<MatrixXd> Orbitals(const std::vector<std::vector<int>>& group, int n) {
  std::vector<MatrixXd> orbitals;
  std::vector<char> seen(Idx(n * n), 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (seen[Idx(i * n + j)]) continue;
      MatrixXd orbital = MatrixXd::Zero(n, n);
      for (const std::vector<int>& g : group) {
        orbital(g[Idx(i)], g[Idx(j)]) = 1;
        seen[Idx(g[Idx(i)] * n + g[Idx(j)])] = 1;
      }
      orbitals.push_back(orbital);
    }
  }
  return orbitals;
}

// The block finder: the basis is orthonormal, every orbital matrix and every permutation of
// the group is block diagonal in it, and the blocks are the isotypic components (sizes known
// from the groups' characters).
TEST(SymmetryBlocksTest, BlocksReduceEveryOrbital) {
  struct TCase {
    std::string Name;
    std::vector<std::vector<int>> Group;  // closed under composition
    int Size;
    std::multiset<Index> Blocks;
    bool Transitive;
  };
  std::vector<std::vector<int>> cyclic;
  for (int s = 0; s < 5; ++s) {
    std::vector<int> rotation(5);
    for (int i = 0; i < 5; ++i) rotation[Idx(i)] = (i + s) % 5;
    cyclic.push_back(rotation);
  }
  // Corners, edges and centre of the 3 x 3 grid: two trivial components besides e, two
  // one-dimensional ones and the two-dimensional representation twice.
  const std::vector<TCase> cases = {
      {"3x3 grid", Automorphisms(testing::GridDistances(3, 3), 9), 9, {1, 1, 2, 4}, false},
      {"2x4 grid", Automorphisms(testing::GridDistances(2, 4), 8), 8, {1, 2, 2, 2}, false},
      {"3-cube", Automorphisms(HammingDistances(3), 8), 8, {1, 3, 3}, true},
      // Complex characters in conjugate pairs: two real planes.
      {"5-cycle rotations", cyclic, 5, {2, 2}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The finder is given generators only, the identity left out.
    std::vector<std::vector<int>> generators(c.Group.begin() + 1, c.Group.end());
    const TSymmetryBlocks blocks = FindSymmetryBlocks(generators, c.Size);
    const Index q = c.Size - 1;
    ASSERT_EQ(blocks.Basis.rows(), q);
    ASSERT_EQ(blocks.Basis.cols(), q);
    EXPECT_LT((blocks.Basis.transpose() * blocks.Basis - MatrixXd::Identity(q, q)).norm(), 1e-12);
    std::multiset<Index> sizes;
    std::vector<int> blockOf(Idx(static_cast<int>(q)));
    for (int b = 0; b < blocks.Count(); ++b) {
      sizes.insert(blocks.Starts[Idx(b) + 1] - blocks.Starts[Idx(b)]);
      for (Index k = blocks.Starts[Idx(b)]; k < blocks.Starts[Idx(b) + 1]; ++k) {
        blockOf[static_cast<std::size_t>(k)] = b;
      }
    }
    EXPECT_EQ(sizes, c.Blocks);
    EXPECT_EQ(blocks.Trivial < 0, c.Transitive);
    const MatrixXd v = BasisOrthogonalToOnes(c.Size);
    std::vector<MatrixXd> reduced = Orbitals(c.Group, c.Size);
    for (const std::vector<int>& g : c.Group) {
      MatrixXd permutation = MatrixXd::Zero(c.Size, c.Size);
      for (int i = 0; i < c.Size; ++i) permutation(g[Idx(i)], i) = 1;
      reduced.push_back(permutation);
    }
    for (const MatrixXd& x : reduced) {
      const MatrixXd t = blocks.Basis.transpose() * v.transpose() * x * v * blocks.Basis;
      double outside = 0;
      for (Index k = 0; k < q; ++k) {
        for (Index i = 0; i < q; ++i) {
          if (blockOf[Idx(static_cast<int>(i))] != blockOf[Idx(static_cast<int>(k))]) {
            outside = std::max(outside, std::abs(t(i, k)));
          }
        }
      }
      EXPECT_LT(outside, 1e-10);
    }
    // The vectors every permutation fixes lie in the trivial block.
    if (blocks.Trivial >= 0) {
      Eigen::VectorXd fixed = Eigen::VectorXd::Zero(c.Size);
      for (const std::vector<int>& g : c.Group) fixed[g[0]] += 1;
      const Eigen::VectorXd there = blocks.Basis.transpose() * v.transpose() * fixed;
      const Index start = blocks.Starts[Idx(blocks.Trivial)];
      const Index size = blocks.Starts[Idx(blocks.Trivial) + 1] - start;
      EXPECT_NEAR(there.segment(start, size).norm(), there.norm(), 1e-10);
    }
  }
  // Without permutations: one block, the identity.
  const TSymmetryBlocks none = FindSymmetryBlocks({}, 6);
  EXPECT_EQ(none.Count(), 1);
  EXPECT_TRUE(none.Basis.isIdentity());
}

// The bound with and without the reduction on small symmetric problems, pins included: the
// reduction takes part (more than one block), both are valid (at most the brute-force optimum
// with the same pins) and, the iterates being the same up to rounding, equal within a
// millionth of the optimum after the same steps. Without symmetry the step is the same one and
// so is the bound, exactly.
TEST(SymmetryBlocksTest, ReducedBoundMatchesTheWholeOne) {
  struct TCase {
    std::string Name;
    TQapInstance Instance;
    std::vector<int> Pinned;
    bool Splits = true;
  };
  std::mt19937_64 random(7);
  const auto flows = [&](int n) {
    TQapInstance instance;
    instance.Size = n;
    instance.Connections = testing::RandomQapMatrix(n, random, 20, true, true);
    return instance;
  };
  TQapInstance grid33 = flows(9);
  grid33.Distances = testing::GridDistances(3, 3);
  TQapInstance grid24 = flows(8);
  grid24.Distances = testing::GridDistances(2, 4);
  // Both sides symmetric: the flows are the cube's distances as well.
  TQapInstance cube = flows(8);
  cube.Distances = HammingDistances(3);
  TQapInstance cubes = cube;
  cubes.Connections = HammingDistances(3);
  // Twins in A: elements 5, 6 and 7 have no connections at all; B has no symmetry.
  TQapInstance twins = flows(8);
  twins.Distances = testing::RandomQapMatrix(8, random, 20, true, false);
  for (int i = 5; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      twins.Connections[Idx(i * 8 + j)] = twins.Connections[Idx(j * 8 + i)] = 0;
    }
  }
  const std::vector<TCase> cases = {
      {"3x3 grid", grid33, {}},
      {"3x3 grid, centre pinned", grid33, {4, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"3x3 grid, corner pinned", grid33, {-1, -1, -1, 8, -1, -1, -1, -1, -1}},
      {"2x4 grid", grid24, {}},
      {"3-cube", cube, {}},
      {"3-cube on 3-cube, one pinned", cubes, {-1, 5, -1, -1, -1, -1, -1, -1}},
      {"twins", twins, {}},
      {"no symmetry", testing::RandomQapInstance(8, 3, 20, true, true, true), {}, false},
      // Each mirror moves a corner or the edge beside it: pins that leave no symmetry.
      {"3x3 grid, corner and edge pinned", grid33, {0, 1, -1, -1, -1, -1, -1, -1, -1}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto form = MakeQapWorkForm(c.Instance);
    ASSERT_TRUE(form);
    const std::int64_t least = testing::BruteForceObjective(c.Instance, c.Pinned);
    std::vector<std::int64_t> bounds;
    for (const bool symmetry : {false, true}) {
      TRunControl run;
      const TDnnBoundRun found =
          DoublyNonnegativeBound(*form, c.Pinned, run, {.MaxIterations = 80, .Symmetry = symmetry});
      ASSERT_TRUE(found.Bound);
      EXPECT_EQ(found.Iterations, 80);
      EXPECT_EQ(found.Blocks > 1, symmetry && c.Splits);
      bounds.push_back(form->ObjectiveAtLeast(*found.Bound));
      EXPECT_LE(bounds.back(), least);
    }
    if (c.Splits) {
      EXPECT_NEAR(static_cast<double>(bounds[1]), static_cast<double>(bounds[0]),
                  1e-6 * static_cast<double>(least) + 1);
    } else {
      EXPECT_EQ(bounds[1], bounds[0]);
    }
    // Eighty steps rise well above zero: the comparison is not between two trivial bounds.
    EXPECT_GE(static_cast<double>(bounds[0]), 0.5 * static_cast<double>(least));
  }
}

}  // namespace
}  // namespace tolvane
