#include "bound/objective_grain.h"

#include <numeric>
#include <vector>

#include "problem/qap_work_form.h"

namespace tolvane {
namespace {

__extension__ using TWide = __int128;

std::size_t Idx(int i) { return static_cast<std::size_t>(i); }

std::int64_t Gcd(std::int64_t a, std::int64_t b) {
  // std::gcd of two int64 values whose magnitudes fit (the range rule keeps entries far
  // below 2^62).
  return std::gcd(a, b);
}

std::int64_t Mod(TWide value, std::int64_t step) {
  const TWide r = value % step;
  return static_cast<std::int64_t>(r < 0 ? r + step : r);
}

}  // namespace

std::int64_t TObjectiveGrain::RoundUp(std::int64_t bound) const {
  if (Step == 0) return bound <= Residue ? Residue : bound;
  if (Step == 1) return bound;
  return static_cast<std::int64_t>(bound + Mod(TWide{Residue} - bound, Step));
}

// Why it holds. The objective of p is
//   sum_i C[i][i] D[p(i)][p(i)] + sum_{i<j} (C[i][j] D[p(i)][p(j)] + C[j][i] D[p(j)][p(i)]).
// Terms between two pinned elements are the same for every p that keeps the pins. Each other
// pair term is divisible by g_off: with C symmetric it is C[i][j] (D[k][l] + D[l][k]), so by
// gcd(C[i][j]) * gcd(D[k][l] + D[l][k]) (the gcd of the products x y over two sets is the
// product of their gcds); with D symmetric likewise gcd(C[i][j] + C[j][i]) * gcd(D[k][l]);
// otherwise by gcd(C[i][j]) * gcd(D[k][l]) over i != j and k != l. A free element i sits on a
// free position k, and C[i][i] D[k][k] = C[i][i] D[f][f] + C[i][i] (D[k][k] - D[f][f]) for one
// free position f, so the diagonal sum is a constant plus a multiple of
// h = gcd(C[i][i] over free i) * gcd(D[k][k] - D[f][f] over free k). Hence every objective is
// congruent to the start's modulo gcd(g_off, h). Pairs of positions range over all of them,
// a superset of those a pair can meet, which only makes the gcd smaller and keeps it valid.
// With symmetric integer matrices and zero diagonals g_off is even: every L is whole.
TObjectiveGrain QapObjectiveGrain(const TQapInstance& instance, const TFixedPairs& fixed) {
  const auto problem = CheckQapProblem(instance, fixed);
  return problem ? QapObjectiveGrain(*problem) : TObjectiveGrain{};
}

TObjectiveGrain QapObjectiveGrain(const TCheckedQapProblem& problem) {
  const TQapInstance& instance = *problem.Instance;
  const TFixedPairs& fixed = problem.Fixed;
  const int n = instance.Size;
  if (n <= 0) return {};
  const std::vector<int> pinned = PinnedPositions(fixed, n);
  std::vector<char> positionTaken(Idx(n), 0);
  for (const TFixedPair& pair : fixed) positionTaken[Idx(pair.Position)] = 1;

  bool symmetricC = true, symmetricD = true;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      symmetricC = symmetricC && instance.C(i, j) == instance.C(j, i);
      symmetricD = symmetricD && instance.D(i, j) == instance.D(j, i);
    }
  }
  std::int64_t gcdC = 0, gcdD = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const bool varies = pinned[Idx(i)] < 0 || pinned[Idx(j)] < 0;
      if (symmetricC) {
        if (varies) gcdC = Gcd(gcdC, instance.C(i, j));
        gcdD = Gcd(gcdD, instance.D(i, j) + instance.D(j, i));
      } else if (symmetricD) {
        if (varies) gcdC = Gcd(gcdC, instance.C(i, j) + instance.C(j, i));
        gcdD = Gcd(gcdD, instance.D(i, j));
      } else {
        if (varies) gcdC = Gcd(Gcd(gcdC, instance.C(i, j)), instance.C(j, i));
        gcdD = Gcd(Gcd(gcdD, instance.D(i, j)), instance.D(j, i));
      }
    }
  }
  // A nonzero product divides some term C D that the range rule keeps within 64 bits.
  std::int64_t step = gcdC * gcdD;

  std::int64_t gcdDiagonalC = 0, gcdDiagonalD = 0;
  int firstFree = -1;
  for (int k = 0; k < n; ++k) {
    if (positionTaken[Idx(k)]) continue;
    if (firstFree < 0) firstFree = k;
    gcdDiagonalD = Gcd(gcdDiagonalD, instance.D(k, k) - instance.D(firstFree, firstFree));
  }
  for (int i = 0; i < n; ++i) {
    if (pinned[Idx(i)] < 0) gcdDiagonalC = Gcd(gcdDiagonalC, instance.C(i, i));
  }
  step = Gcd(step, gcdDiagonalC * gcdDiagonalD);

  std::vector<int> start(Idx(n));
  std::iota(start.begin(), start.end(), 0);
  const std::int64_t objective = QapObjective(instance, WithFixedPairs(start, fixed));
  return {step, step == 0 ? objective : Mod(objective, step)};
}

}  // namespace tolvane
