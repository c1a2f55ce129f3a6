// Speed of the placement search and of the lower bound on random problems. The search's
// figure is iterations (exchanges made) per second; with several threads, all threads'
// exchanges per second of wall-clock time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bound/lower_bound.h"
#include "qap_test_support.h"
#include "search/qap_search.h"
#include "search/qap_swap_state.h"

namespace tolvane {
namespace {

// Entries 0 .. maxEntry; symmetric with zero diagonals unless asymmetric is set.
TQapInstance RandomInstance(int n, std::int64_t maxEntry, bool asymmetric) {
  const std::uint64_t seed =
      static_cast<std::uint64_t>(n) * 7919u + static_cast<std::uint64_t>(maxEntry);
  return testing::RandomQapInstance(n, seed, maxEntry, !asymmetric, !asymmetric, asymmetric);
}

// Runs the search from the identity once per benchmark iteration, each run with the next seed;
// counter: all runs' exchanges per second.
void MeasureSearch(benchmark::State& state, const TQapInstance& instance, TQapSearchOptions options,
                   const char* counter) {
  const std::vector<int> start = testing::IdentityPlacement(instance.Size);
  std::uint64_t iterations = 0;
  for (auto _ : state) {
    TRunControl run;
    const TQapSearchResult result = *ImproveQapPlacement(instance, start, options, run);
    iterations += result.Iterations;
    benchmark::DoNotOptimize(result.Length);
    ++options.Seed;
  }
  state.counters[counter] =
      benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

// Arguments: n, largest entry, asymmetric (0 or 1).
void BM_SearchIterations(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TQapSearchOptions options;
  options.Iterations = 20000;
  MeasureSearch(state, RandomInstance(n, state.range(1), state.range(2) != 0), options,
                "iterations/s");
}
BENCHMARK(BM_SearchIterations)
    ->ArgNames({"n", "max", "asym"})
    ->Args({12, 99, 0})
    ->Args({25, 99, 0})
    ->Args({50, 99, 0})     // 32-bit sums, like the tai*a problems
    ->Args({50, 65535, 0})  // 64-bit sums
    ->Args({50, 99, 1})     // both matrices asymmetric
    ->Unit(benchmark::kMillisecond);

// Arguments: n, threads. Symmetric, entries 0 .. 99 (like the tai*a problems).
void BM_SearchThreads(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TQapSearchOptions options;
  options.Threads = static_cast<int>(state.range(1));
  options.Iterations =
      2000000 / static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(options.Threads);
  MeasureSearch(state, RandomInstance(n, 99, false), options, "exchanges/s");
}
BENCHMARK(BM_SearchThreads)
    ->ArgNames({"n", "threads"})
    ->Args({50, 1})
    ->Args({50, 2})
    ->Args({100, 1})
    ->Args({100, 2})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One exchange of the symmetric 32-bit swap state (its update alone, no scan), A keeping
// density / 1000 of its entries (entries 0 .. 99, B dense), by the dense update or the one
// over the exchange's support; how the state's switch between them was chosen.
// Arguments: n, density in thousandths, sparse (0 or 1).
template <typename TIsa>
void MeasureSwapUpdate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TQapInstance instance = RandomInstance(n, 99, false);
  std::mt19937_64 random(7);
  const double density = static_cast<double>(state.range(1)) / 1000.0;
  const auto size = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = i; j < size; ++j) {
      if (static_cast<double>(random() >> 11) * 0x1.0p-53 >= density) {
        instance.Connections[i * size + j] = instance.Connections[j * size + i] = 0;
      }
    }
  }
  const TQapWorkForm form = *MakeQapWorkForm(instance);
  if (!form.FitsInt32) {
    state.SkipWithError("the form does not fit 32 bits");
    return;
  }
  TQapSwapState<std::int32_t, true, TIsa> swaps(form, testing::IdentityPlacement(n));
  swaps.SetSparseLimit(state.range(2) != 0 ? n : 0);
  std::uint64_t exchanges = 0;
  for (auto _ : state) {
    const int u = static_cast<int>(random() % size);
    const int v = (u + 1 + static_cast<int>(random() % (size - 1))) % n;
    swaps.Swap(u, v);
    ++exchanges;
  }
  benchmark::DoNotOptimize(swaps.Cost());
  state.counters["exchanges/s"] =
      benchmark::Counter(static_cast<double>(exchanges), benchmark::Counter::kIsRate);
}

void BM_SwapUpdate(benchmark::State& state) {
#ifdef TOLVANE_QAP_AVX2
  if (CpuHasAvx2()) return MeasureSwapUpdate<TQapAvx2>(state);
#endif
  MeasureSwapUpdate<TQapBaseline>(state);
}
BENCHMARK(BM_SwapUpdate)
    ->ArgNames({"n", "density", "sparse"})
    ->ArgsProduct({{1000, 2000, 5000}, {20, 50, 100, 150, 200, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_LowerBound(benchmark::State& state) {
  const TQapInstance instance = RandomInstance(static_cast<int>(state.range(0)), 65535, true);
  for (auto _ : state) benchmark::DoNotOptimize(*QapObjectiveLowerBound(instance));
}
BENCHMARK(BM_LowerBound)->Arg(12)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
