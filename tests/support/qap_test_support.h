// Random instances, brute force and the committed QAPLIB problems, for the tests and the
// benchmarks.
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

// C, then D, drawn by RandomQapMatrix from one generator seeded with seed: entries
// 0 .. maxEntry, each matrix symmetric or not, diagonals zero unless diagonals is set.
TQapInstance RandomQapInstance(int n, std::uint64_t seed, std::int64_t maxEntry, bool symmetricC,
                               bool symmetricD, bool diagonals);

// 0, 1, ..., n - 1.
std::vector<int> IdentityPlacement(int n);

// The shortest L over all placements (n up to about 9).
double BruteForceLength(const TQapInstance& instance);

// A committed QAPLIB problem from tests/data/qaplib/NAME.dat.
TQapInstance LoadQaplibInstance(const std::string& name);

// Half the optimal objective stated in tests/data/qaplib/NAME.sln, that is the optimal L.
double LoadQaplibOptimalLength(const std::string& name);

}  // namespace tolvane::testing
