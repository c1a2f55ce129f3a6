// Speed of the ordering rule and of a data file's load and save at the largest size the window
// takes (n = 50, every entry drawn from 0 .. 65535).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

#include "io/data_file.h"
#include "problem/placement.h"

namespace tolvane {
namespace {

TProblem RandomProblem(int n) {
  std::mt19937 random(12345);
  TProblem problem;
  problem.GridSize = static_cast<std::uint16_t>(n + 1);
  for (TWorkMatrix* matrix : {&problem.MatrixC, &problem.MatrixD}) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j)
        (*matrix)[i].Values[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(random());
    }
  }
  return problem;
}

// The window's «Об&работать» at n = 50 on a fresh copy of the problem each time; the copy
// (about 11 KB) is included, as pausing the clock for it costs more than the copy itself.
void BM_RunPlacement(benchmark::State& state) {
  const TProblem original = RandomProblem(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TProblem problem = original;
    benchmark::DoNotOptimize(RunPlacement(problem));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RunPlacement)->Arg(50)->Arg(10);

// The copy alone, to subtract.
void BM_CopyProblem(benchmark::State& state) {
  const TProblem original = RandomProblem(50);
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
  const TProblem original = RandomProblem(50);
  const auto path = std::filesystem::temp_directory_path() /
                    ("tolvane-bench-" + std::to_string(::getpid()) + ".dat");
  for (auto _ : state) {
    if (!SaveDataFile(original, path)) {
      state.SkipWithError("save failed");
      break;
    }
    TProblem loaded;
    const auto result = LoadDataFile(
        loaded, path, [](std::uint16_t) { return true; }, [] {});
    if (!result || *result != TAdoption::Adopted) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(loaded);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveAndLoadDataFile)->Unit(benchmark::kMicrosecond);

// Load alone (the file stays in the page cache).
void BM_LoadDataFile(benchmark::State& state) {
  const TProblem original = RandomProblem(50);
  const auto path = std::filesystem::temp_directory_path() /
                    ("tolvane-bench-load-" + std::to_string(::getpid()) + ".dat");
  if (!SaveDataFile(original, path)) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    TProblem loaded;
    const auto result = LoadDataFile(
        loaded, path, [](std::uint16_t) { return true; }, [] {});
    if (!result || *result != TAdoption::Adopted) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(loaded);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
