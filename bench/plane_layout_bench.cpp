// Speed of placing positions in the plane from their distances at the largest count the
// program takes: the classical scaling alone, and the whole layout (grid check, scaling,
// stress) for distances that are no grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "layout/plane_layout.h"

namespace tolvane {
namespace {

constexpr int N = 50;

// Straight-line distances of points scattered over a 1000 x 1000 square.
std::vector<std::int64_t> ScatteredDistances() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(0, 1000);
  std::vector<double> x(N), y(N);
  for (int k = 0; k < N; ++k) {
    x[static_cast<std::size_t>(k)] = coordinate(random);
    y[static_cast<std::size_t>(k)] = coordinate(random);
  }
  std::vector<std::int64_t> d(N * N);
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = 0; j < N; ++j)
      d[i * N + j] = std::llround(std::hypot(x[i] - x[j], y[i] - y[j]));
  }
  return d;
}

void BM_ScalePositions(benchmark::State& state) {
  const std::vector<std::int64_t> d = ScatteredDistances();
  for (auto _ : state) benchmark::DoNotOptimize(ScalePositions(N, d));
}
BENCHMARK(BM_ScalePositions)->Unit(benchmark::kMicrosecond);

void BM_LayOutScattered(benchmark::State& state) {
  const std::vector<std::int64_t> d = ScatteredDistances();
  for (auto _ : state) benchmark::DoNotOptimize(LayOutPositions(N, d));
}
BENCHMARK(BM_LayOutScattered)->Unit(benchmark::kMicrosecond);

void BM_LayOutGrid(benchmark::State& state) {
  const std::vector<std::int64_t> d =
      GridDistances(*CheckGridPositions(5, 10, 1, TGridMeasure::Manhattan));
  for (auto _ : state) benchmark::DoNotOptimize(LayOutPositions(N, d));
}
BENCHMARK(BM_LayOutGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
