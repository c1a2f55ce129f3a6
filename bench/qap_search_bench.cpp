// Speed of the placement search and of the lower bound on random problems. The search's
// figure is iterations (exchanges made) per second; with several threads, all threads'
// exchanges per second of wall-clock time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "bound/lower_bound.h"
#include "search/qap_search.h"

namespace tolvane {
namespace {

// Entries 0 .. maxEntry; symmetric with zero diagonals unless asymmetric is set.
TQapInstance RandomInstance(int n, std::int64_t maxEntry, bool asymmetric) {
  std::mt19937_64 random(static_cast<std::uint64_t>(n) * 7919u +
                         static_cast<std::uint64_t>(maxEntry));
  TQapInstance instance;
  instance.Size = n;
  const auto cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  instance.Connections.assign(cells, 0);
  instance.Distances.assign(cells, 0);
  for (std::vector<std::int64_t>* m : {&instance.Connections, &instance.Distances}) {
    for (int i = 0; i < n; ++i) {
      for (int j = asymmetric ? 0 : i + 1; j < n; ++j) {
        const auto value =
            static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(maxEntry + 1));
        (*m)[static_cast<std::size_t>(i * n + j)] = value;
        if (!asymmetric) (*m)[static_cast<std::size_t>(j * n + i)] = value;
      }
    }
  }
  return instance;
}

// Arguments: n, largest entry, asymmetric (0 or 1).
void BM_SearchIterations(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TQapInstance instance = RandomInstance(n, state.range(1), state.range(2) != 0);
  std::vector<int> start(static_cast<std::size_t>(n));
  std::iota(start.begin(), start.end(), 0);
  TQapSearchOptions options;
  options.Iterations = 20000;
  std::uint64_t iterations = 0;
  for (auto _ : state) {
    const TQapSearchResult result = ImproveQapPlacement(instance, start, options);
    iterations += result.Iterations;
    benchmark::DoNotOptimize(result.Length);
    ++options.Seed;
  }
  state.counters["iterations/s"] =
      benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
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
  const TQapInstance instance = RandomInstance(n, 99, false);
  std::vector<int> start(static_cast<std::size_t>(n));
  std::iota(start.begin(), start.end(), 0);
  TQapSearchOptions options;
  options.Threads = static_cast<int>(state.range(1));
  options.Iterations = 2000000 / static_cast<std::uint64_t>(n) * options.Threads;
  std::uint64_t iterations = 0;
  for (auto _ : state) {
    const TQapSearchResult result = ImproveQapPlacement(instance, start, options);
    iterations += result.Iterations;
    benchmark::DoNotOptimize(result.Length);
    ++options.Seed;
  }
  state.counters["exchanges/s"] =
      benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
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

void BM_LowerBound(benchmark::State& state) {
  const TQapInstance instance = RandomInstance(static_cast<int>(state.range(0)), 65535, true);
  for (auto _ : state) benchmark::DoNotOptimize(*QapObjectiveLowerBound(instance));
}
BENCHMARK(BM_LowerBound)->Arg(12)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
