// Random instances, exact 128-bit lengths, brute force and the committed QAPLIB problems, for the
// tests and the benchmarks.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "problem/qap_instance.h"

namespace tolvane::testing {

// A row-major n x n matrix with entries 0 .. maxEntry; symmetric or not; a zero diagonal
// unless diagonal is set.
std::vector<std::int64_t> RandomQapMatrix(int n, std::mt19937_64& random, std::int64_t maxEntry,
                                          bool symmetric, bool diagonal);

// Manhattan distances between the cells of a rows x columns grid, row by row: 4 symmetries,
// 8 when square.
std::vector<std::int64_t> GridDistances(int rows, int columns);

// C, then D, drawn by RandomQapMatrix from one generator seeded with seed: entries
// 0 .. maxEntry, each matrix symmetric or not, diagonals zero unless diagonals is set.
TQapInstance RandomQapInstance(int n, std::uint64_t seed, std::int64_t maxEntry, bool symmetricC,
                               bool symmetricD, bool diagonals);

// One row of a table of random problems, made by RandomQapInstance.
struct TRandomCase {
  int Size;
  bool SymmetricC;
  bool SymmetricD;
  bool Diagonal;
  std::int64_t MaxEntry;
  std::uint64_t Seed;
};

TQapInstance RandomQapInstanceOf(const TRandomCase& c);

// Entries of C in 0 .. maxC, of D in top - spread .. top, diagonals included; neither matrix
// symmetric. With top near 2^31 - 1 the objectives pass what a double holds exactly.
TQapInstance LargeQapInstance(int n, std::int64_t maxC, std::int64_t top, std::int64_t spread,
                              std::uint64_t seed);

__extension__ using TInt128 = __int128;

// The objective of placement p summed in 128 bits, independently of the core.
TInt128 Objective128(const TQapInstance& instance, const std::vector<int>& p);

// objective / 2 in decimal ("7", "3.5"), from a non-negative 128-bit objective.
std::string LengthText128(TInt128 objective);

// 0, 1, ..., n - 1.
std::vector<int> IdentityPlacement(int n);

// The shortest L over all placements (n up to about 9).
double BruteForceLength(const TQapInstance& instance);

// The least objective (twice L) over the placements that keep element i on pinned[i] wherever
// that is >= 0 (empty: every placement), trying every arrangement of the free elements.
std::int64_t BruteForceObjective(const TQapInstance& instance, const std::vector<int>& pinned = {});

// Pins for n elements in the bounds' form: elements 0 .. pins - 1 on distinct random positions,
// -1 (free) for the others.
std::vector<int> RandomPinnedPositions(int n, int pins, std::mt19937_64& random);

// A committed QAPLIB problem from tests/data/qaplib/NAME.dat.
TQapInstance LoadQaplibInstance(const std::string& name);

// Half the optimal objective stated in tests/data/qaplib/NAME.sln, that is the optimal L.
double LoadQaplibOptimalLength(const std::string& name);

}  // namespace tolvane::testing
