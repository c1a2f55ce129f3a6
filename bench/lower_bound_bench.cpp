// Time of one lower bound of each method on random symmetric problems of n = 20 .. 100.
#include <benchmark/benchmark.h>

#include "bound/lower_bound.h"
#include "qap_test_support.h"

namespace tolvane {
namespace {

void BM_Bound(benchmark::State& state) {
  const auto method = static_cast<TBoundMethod>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const TQapInstance instance = testing::RandomQapInstance(n, 5, 100, true, true, false);
  for (auto _ : state) benchmark::DoNotOptimize(QapLowerBound(instance, method)->Objective);
  state.SetLabel(BoundMethodName(method));
}
BENCHMARK(BM_Bound)
    ->ArgNames({"method", "n"})
    ->ArgsProduct({{static_cast<int>(TBoundMethod::GilmoreLawler),
                    static_cast<int>(TBoundMethod::Eigenvalue)},
                   {20, 30, 50, 100}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
