// Speed of the exact solver: nodes evaluated per second on random symmetric problems (one
// thread, a whole proof at n = 12, a time-limited run at n = 20), on nug20 with one and two
// threads, with and without the quadratic programming bound near the root, and the node
// bound alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bound/qap_node_bound.h"
#include "exact/qap_exact.h"
#include "problem/qap_work_form.h"
#include "qap_test_support.h"
#include "run/run_control.h"
#include "search/qap_search.h"

namespace tolvane {
namespace {

// Symmetric, zero diagonals, entries 0 .. 99.
TQapInstance RandomInstance(int n) {
  return testing::RandomQapInstance(n, static_cast<std::uint64_t>(n) * 7919u, 99, true, true,
                                    false);
}

std::vector<int> GoodStart(const TQapInstance& instance) {
  const std::vector<int> start = testing::IdentityPlacement(instance.Size);
  TQapSearchOptions search;
  search.Iterations = 200000;
  TRunControl run;
  return ImproveQapPlacement(instance, start, search, run)->Placement;
}

// Arguments: n, time limit in ms (0: the whole proof).
void BM_ExactNodes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TQapInstance instance = RandomInstance(n);
  const std::vector<int> start = GoodStart(instance);
  TQapExactOptions options;
  options.Threads = 1;
  const double seconds =
      state.range(1) > 0 ? static_cast<double>(state.range(1)) / 1000 : TRunControl::kNoLimit;
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    TRunControl run(seconds);
    const auto result = SolveQapExact(instance, start, options, run);
    nodes += result->Nodes;
    benchmark::DoNotOptimize(result->BoundObjective);
  }
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExactNodes)
    ->ArgNames({"n", "ms"})
    ->Args({12, 0})
    ->Args({20, 2000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A time-limited proof of nug20 from its optimum: nodes evaluated per second, and the bound
// (L) reached in the time, which tells more than the rate once the nodes differ in cost.
// Arguments: threads, quadratic programming bound near the root (0 or 1), time limit in ms.
void BM_ProofNug20(benchmark::State& state) {
  const TQapInstance instance = testing::LoadQaplibInstance("nug20");
  const std::vector<int> start = GoodStart(instance);
  TQapExactOptions options;
  options.Threads = static_cast<int>(state.range(0));
  if (state.range(1) == 0) options.QuadraticFreeElements = instance.Size + 1;
  const double seconds = static_cast<double>(state.range(2)) / 1000;
  std::uint64_t nodes = 0;
  std::int64_t bound = 0;
  for (auto _ : state) {
    TRunControl run(seconds);
    const auto result = SolveQapExact(instance, start, options, run);
    nodes += result->Nodes;
    bound = result->BoundObjective;
  }
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["bound L"] = static_cast<double>(bound) / 2;
}
BENCHMARK(BM_ProofNug20)
    ->ArgNames({"threads", "qpb", "ms"})
    ->ArgsProduct({{1, 2}, {0, 1}, {5000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A whole proof on one thread from the identity (a poor start, no search before it) with all
// but k elements pinned where the identity puts them: what proving a problem with few free
// elements at once costs. Arguments: k, the problem (0: nug20, 1: a random asymmetric problem
// of 20 elements with diagonals, entries 0 .. 99).
void BM_ProofOfFreeElements(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const TQapInstance instance = state.range(1) == 0
                                    ? testing::LoadQaplibInstance("nug20")
                                    : testing::RandomQapInstance(20, 77, 99, false, false, true);
  TQapExactOptions options;
  options.Threads = 1;
  for (int i = k; i < instance.Size; ++i) options.Fixed.push_back({i, i});
  const std::vector<int> start = testing::IdentityPlacement(instance.Size);
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    TRunControl run;
    const auto result = SolveQapExact(instance, start, options, run);
    nodes = result->Nodes;
    benchmark::DoNotOptimize(result->BoundObjective);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_ProofOfFreeElements)
    ->ArgNames({"free", "problem"})
    ->ArgsProduct({{4, 6, 8, 10, 11, 12, 13, 14}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bound of one node. Arguments: n, elements already fixed.
void BM_NodeBound(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int fixed = static_cast<int>(state.range(1));
  const TQapWorkForm form = *MakeQapWorkForm(RandomInstance(n));
  TQapNodeBound bounder(form);
  std::vector<std::int16_t> positionOf(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < fixed; ++i) {
    positionOf[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(n - 1 - i);
  }
  for (auto _ : state) benchmark::DoNotOptimize(bounder.Evaluate(positionOf.data()));
}
BENCHMARK(BM_NodeBound)
    ->ArgNames({"n", "fixed"})
    ->Args({12, 0})
    ->Args({20, 0})
    ->Args({20, 10})
    ->Args({30, 0})
    ->Args({30, 15});

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
