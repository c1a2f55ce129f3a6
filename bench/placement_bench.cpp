// Speed of the ordering rule and of a data file's load and save at the largest size the window
// takes (n = 50, every entry drawn from 0 .. 65535).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "io/data_file.h"
#include "problem/placement.h"
#include "test_problems.h"

namespace tolvane {
namespace {

using testing::RandomProblem;

// Loads the data file at path into a fresh problem; false, with the benchmark marked failed,
// when it does not load.
bool LoadInto(benchmark::State& state, const std::filesystem::path& path) {
  TProblem loaded;
  const auto result = LoadDataFile(
      loaded, path, [](std::uint16_t) { return true; }, [] {});
  if (!result || *result != TAdoption::Adopted) {
    state.SkipWithError("load failed");
    return false;
  }
  benchmark::DoNotOptimize(loaded);
  return true;
}

// The window's «Об&работать» at n = 50 on a fresh copy of the problem each time; the copy
// (about 11 KB) is included, as pausing the clock for it costs more than the copy itself.
void BM_RunPlacement(benchmark::State& state) {
  const TProblem original = RandomProblem(static_cast<int>(state.range(0)), 12345);
  for (auto _ : state) {
    TProblem problem = original;
    benchmark::DoNotOptimize(RunPlacement(problem));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RunPlacement)->Arg(50)->Arg(10);

// The copy alone, to subtract.
void BM_CopyProblem(benchmark::State& state) {
  const TProblem original = RandomProblem(50, 12345);
  for (auto _ : state) {
    TProblem problem = original;
    benchmark::DoNotOptimize(problem);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyProblem);

// Save then load of a data file in the system's temporary folder (the atomic writer's fsync
// included, so the figure depends on the disk).
void BM_SaveAndLoadDataFile(benchmark::State& state) {
  const TProblem original = RandomProblem(50, 12345);
  const testing::TTempDir dir;
  const auto path = dir / "bench.dat";
  for (auto _ : state) {
    if (!SaveDataFile(original, path)) {
      state.SkipWithError("save failed");
      break;
    }
    if (!LoadInto(state, path)) break;
  }
}
BENCHMARK(BM_SaveAndLoadDataFile)->Unit(benchmark::kMicrosecond);

// Load alone (the file stays in the page cache).
void BM_LoadDataFile(benchmark::State& state) {
  const TProblem original = RandomProblem(50, 12345);
  const testing::TTempDir dir;
  const auto path = dir / "bench.dat";
  if (!SaveDataFile(original, path)) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    if (!LoadInto(state, path)) break;
  }
}
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
