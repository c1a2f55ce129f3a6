#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "exact/proof_node_pool.h"
#include "exact/proof_quadratic_gate.h"
#include "problem/qap_work_form.h"
#include "qap_test_support.h"

namespace tolvane::proof {
namespace {

// The pool hands out its subtrees least bound first, whatever order they came in.
TEST(NodePool, GivesTheLeastBoundFirst) {
  TNodePool pool;
  for (const std::int64_t bound : {40, 10, 30, 20}) {
    pool.Push(TOpenNode{bound, std::vector<std::int16_t>(3, static_cast<std::int16_t>(bound))});
  }
  TNodeStack stack(3);
  std::vector<std::int64_t> taken;
  while (!pool.Empty()) {
    const std::int64_t least = pool.LeastBound();
    EXPECT_EQ(pool.PopOnto(stack), least);
    taken.push_back(least);
    std::vector<std::int16_t> cells(3);
    EXPECT_EQ(stack.Pop(cells.data()), taken.back());
    EXPECT_EQ(cells[0], taken.back());  // the cells travel with their bound
  }
  EXPECT_EQ(taken, (std::vector<std::int64_t>{10, 20, 30, 40}));
}

// Judged by windows of calls: off after a window that spares too few children, then tried on
// one node in QuadraticProbe (never by a probe beside the proof), on again after a window that
// spares enough. Not on trial, it is used everywhere.
TEST(QuadraticGate, FollowsWhatEachWindowSpared) {
  TQapProofTuning tuning;
  tuning.QuadraticWindow = 4;
  tuning.QuadraticProbe = 3;
  const int n = 12;  // below 18 a call must spare five children
  const auto form = MakeQapWorkForm(testing::RandomQapInstance(n, 5, 9, true, true, false));
  ASSERT_TRUE(form);
  TWorker worker(*form);
  TWorker beside(*form);
  beside.Beside = true;

  TQuadraticGate gate(tuning, n, true);
  EXPECT_TRUE(gate.Pays(worker));
  for (int call = 0; call < 4; ++call) gate.Judge(4);  // 16 spared, 20 needed
  std::vector<bool> tried;
  for (int node = 0; node < 6; ++node) {
    EXPECT_FALSE(gate.Pays(beside));
    tried.push_back(gate.Pays(worker));
  }
  EXPECT_EQ(tried, (std::vector<bool>{true, false, false, true, false, false}));
  for (int call = 0; call < 4; ++call) gate.Judge(5);
  EXPECT_TRUE(gate.Pays(worker));
  EXPECT_TRUE(gate.Pays(beside));

  TQuadraticGate chosen(tuning, n, false);
  for (int call = 0; call < 4; ++call) chosen.Judge(0);
  EXPECT_TRUE(chosen.Pays(worker));
}

}  // namespace
}  // namespace tolvane::proof
