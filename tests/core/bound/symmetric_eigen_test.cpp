#include "bound/symmetric_eigen.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <atomic>
#include <thread>
#include <vector>

namespace tolvane {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// The relaxation's threads call BLAS and LAPACK at once. Debian's serial OpenBLAS shares its
// level-3 scratch among callers, and two threads in it together were seen to return entries
// wrong by whole units; each call here must give what the same call gives alone, to the bit.
TEST(SymmetricEigenTest, CallsFromSeveralThreadsAtOnceGiveWhatOneGives) {
  constexpr int kThreads = 4, kRounds = 600;
  const MatrixXd c = MatrixXd::Random(60, 60), symmetric = c + c.transpose();
  MatrixXd square;
  TimesOwnTranspose(c, square);
  TSymmetricEigen alone;
  MatrixXd decomposed = symmetric;
  VectorXd values;
  ASSERT_TRUE(alone.Values(decomposed, values));

  std::atomic<int> wrong{0};
  std::vector<std::jthread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      TSymmetricEigen eigen;
      MatrixXd s, d;
      VectorXd v;
      for (int round = 0; round < kRounds; ++round) {
        TimesOwnTranspose(c, s);
        d = symmetric;
        if (s != square || !eigen.Values(d, v) || v != values) ++wrong;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(wrong.load(), 0);
}

// The small products' own kernel (register tiles of 8 x 4 rows and columns, and the edges
// beside them) against Eigen's, on blocks of larger matrices (their columns a stride apart) and
// on shapes that leave every kind of edge.
TEST(SymmetricEigenTest, SmallProductsMatchEigensOnEveryEdge) {
  const MatrixXd big = MatrixXd::Random(70, 70), other = MatrixXd::Random(70, 70);
  for (const int p : {1, 3, 4, 5, 8, 9, 13, 50}) {
    for (const int k : {1, 7, 50}) {
      for (const int q : {1, 2, 3, 4, 5, 9, 49}) {
        SCOPED_TRACE(::testing::Message() << p << " x " << k << " times " << k << " x " << q);
        const auto a = big.block(2, 3, p, k);
        const auto b = other.block(5, 1, k, q);
        MatrixXd wide = MatrixXd::Zero(p + 3, q);
        SmallProduct(a, b, wide.middleRows(1, p));
        const MatrixXd expected = a * b;
        EXPECT_LE((wide.middleRows(1, p) - expected).cwiseAbs().maxCoeff(), 1e-13 * k);
        EXPECT_EQ(wide.row(0).cwiseAbs().maxCoeff(), 0);
        EXPECT_EQ(wide.bottomRows(2).cwiseAbs().maxCoeff(), 0);
      }
    }
  }
}

}  // namespace
}  // namespace tolvane
