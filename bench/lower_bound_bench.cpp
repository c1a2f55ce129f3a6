// Time of one lower bound of each method on random symmetric problems of n = 20 .. 100, and of
// the steps of the bounds that rise as they work: a given number of Frank-Wolfe steps of the
// quadratic programming bound and of ADMM steps of the doubly nonnegative relaxation (setup
// included; the time per step is the difference between step counts), and of the quadratic
// programming bound at a node of a proof; and ten ADMM steps of the doubly nonnegative
// relaxation on nug30, tho40 and wil50 (m = 30, 40, 50) with the partial or the full
// projection and 1, 2 or 4 threads.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bound/dnn_bound.h"
#include "bound/lower_bound.h"
#include "bound/quadratic_bound.h"
#include "io/qaplib_text.h"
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

// Steps of the quadratic programming bound (method 0) or of the doubly nonnegative one (1).
void BM_Steps(benchmark::State& state) {
  const bool doubly = state.range(0) == 1;
  const int n = static_cast<int>(state.range(1));
  const int steps = static_cast<int>(state.range(2));
  const auto form = MakeQapWorkForm(testing::RandomQapInstance(n, 5, 100, true, true, false));
  for (auto _ : state) {
    TRunControl run;
    benchmark::DoNotOptimize(
        doubly ? DoublyNonnegativeBound(*form, {}, run, {.MaxIterations = steps}).Bound
               : QuadraticProgrammingBound(*form, {}, run, {steps}).Bound);
  }
  state.SetLabel(doubly ? "dnn" : "qpb");
}
BENCHMARK(BM_Steps)
    ->ArgNames({"method", "n", "steps"})
    ->ArgsProduct({{0, 1}, {20, 30}, {1, 11}})
    ->Unit(benchmark::kMillisecond);

// Ten ADMM steps (setup included, which is a few percent of them) on a QAPLIB problem: the
// first steps' projections are of full rank and then fall to the ranks of the later ones, so
// these are the steps the bound beside a short search makes.
// QAPLIB as Debian's r-cran-qap ships it.
TQapInstance DebianQaplibInstance(const std::string& name) {
  const std::string path = "/usr/lib/R/site-library/qap/qaplib/" + name + ".dat";
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const auto problem = ParseQaplibText(text.str());
  if (!file || !problem) throw std::runtime_error("cannot read " + path + " (r-cran-qap)");
  return QapInstanceFromProblem(*problem);
}

void BM_DnnSteps(benchmark::State& state) {
  constexpr int kSteps = 10;
  const int m = static_cast<int>(state.range(0));
  const char* name = m == 30 ? "nug30" : m == 40 ? "tho40" : "wil50";
  const auto form = MakeQapWorkForm(DebianQaplibInstance(name));
  TDnnOptions options;
  options.MaxIterations = kSteps;
  options.Projection = state.range(1) == 0 ? TDnnProjection::Partial : TDnnProjection::Full;
  options.Threads = static_cast<int>(state.range(2));
  options.Symmetry = state.range(3) == 1;
  int blocks = 1;
  for (auto _ : state) {
    TRunControl run;
    const TDnnBoundRun found = DoublyNonnegativeBound(*form, {}, run, options);
    benchmark::DoNotOptimize(found.Bound);
    blocks = found.Blocks;
  }
  state.counters["blocks"] = blocks;
  state.counters["step_s"] = benchmark::Counter(
      kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  const char* way = state.range(3) == 1 ? " reduced" : state.range(1) == 0 ? " partial" : " full";
  state.SetLabel(std::string(name) + way);
}
// The whole face (partial and full projections), and the group-symmetric reduction (its blocks
// by the partial projection; these three problems' distances are rectangular grids).
BENCHMARK(BM_DnnSteps)
    ->ArgNames({"m", "full", "threads", "symmetric"})
    ->ArgsProduct({{30, 40, 50}, {0, 1}, {1, 2, 4}, {0}})
    ->ArgsProduct({{30, 40, 50}, {0}, {1, 2, 4}, {1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// What pricing a step costs (the problem's symmetries found each time) and the price itself,
// to set beside BM_DnnSteps' measured steps.
void BM_DnnStepPrice(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  const char* name = m == 30 ? "nug30" : m == 40 ? "tho40" : "wil50";
  const auto form = MakeQapWorkForm(DebianQaplibInstance(name));
  const int threads = static_cast<int>(state.range(1));
  double seconds = 0;
  for (auto _ : state) {
    seconds = DnnStepSeconds(*form, {}, threads);
    benchmark::DoNotOptimize(seconds);
  }
  state.counters["priced_step_s"] = seconds;
  state.counters["whole_face_s"] = DnnStepSeconds(m, threads);
  state.SetLabel(name);
}
BENCHMARK(BM_DnnStepPrice)
    ->ArgNames({"m", "threads"})
    ->ArgsProduct({{30, 40, 50}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

// The quadratic programming bound as a proof node calls it: n elements, the first n - free
// pinned on the first positions, at most 50 Frank-Wolfe steps, with the children's bounds.
void BM_NodeQuadratic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int free = static_cast<int>(state.range(1));
  const auto form = MakeQapWorkForm(testing::RandomQapInstance(n, 5, 100, true, true, false));
  std::vector<int> pinned(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n - free; ++i) pinned[static_cast<std::size_t>(i)] = i;
  TQuadraticBoundLimits limits;
  limits.MaxIterations = 50;
  limits.ChildBounds = true;
  for (auto _ : state) {
    TRunControl run;
    benchmark::DoNotOptimize(QuadraticProgrammingBound(*form, pinned, run, limits).Bound);
  }
}
BENCHMARK(BM_NodeQuadratic)
    ->ArgNames({"n", "free"})
    ->Args({20, 11})
    ->Args({24, 13})
    ->Args({30, 17})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
