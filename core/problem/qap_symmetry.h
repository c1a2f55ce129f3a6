// Symmetries of a placement problem's matrices, which let the exact solver explore one child
// of each set of equivalent children: a permutation s of positions with
// B[s(k)][s(l)] = B[k][l] maps every placement to one of the same objective (the same for
// elements and A), and so does the exchange of two free elements whose rows and columns of A
// agree ("twins", such as elements without any connection).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane {

class TQapSymmetry {
 public:
  TQapSymmetry() = default;
  // Looks for the permutations that keep the n x n row-major matrix m unchanged, up to
  // maxFound of them (any subset is sound: each one found is a symmetry), and for its twins.
  TQapSymmetry(const std::vector<std::int64_t>& m, int n, std::size_t maxFound = 4096);

  // True when neither automorphisms nor twins were found.
  bool Trivial() const { return count_ == 0 && !hasTwins_; }
  std::size_t AutomorphismCount() const { return count_; }
  // The automorphisms found, the identity left out: the image of x under the a-th one is
  // Automorphisms()[a * n + x].
  const std::vector<std::int16_t>& Automorphisms() const { return automorphisms_; }
  // The same class for indices that are twins of each other, its least member's index.
  const std::vector<int>& TwinClasses() const { return twinClass_; }

  // classOf[x] for every index x: equal for free indices that the symmetries fixing every
  // fixed index (fixed lists them) map onto each other. Fixed indices keep their own class.
  void Classes(const std::vector<int>& fixed, const std::vector<char>& isFixed,
               std::vector<int>& classOf) const;

 private:
  int n_ = 0;
  std::size_t count_ = 0;
  std::vector<std::int16_t> automorphisms_;  // n per automorphism, the identity left out
  std::vector<int> twinClass_;
  bool hasTwins_ = false;
};

}  // namespace tolvane
