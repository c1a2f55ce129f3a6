// One node of a proof bounded four ways: Gilmore-Lawler (the tree's bound at every node), the
// level-1 dual ascent (the root's), the quadratic programming bound (near the root) and the
// level-2 dual ascent, on nug20, rou20, tai20a and nug25 at the root and at the node of depth
// 2 on an optimal placement's path (elements 0 and 1 on their optimal positions, so its best
// completion is the optimum). Counters: the bound reached and its gap below the optimum in
// percent of the optimum; the time is one node's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bound/qap_dual_ascent.h"
#include "bound/qap_node_bound.h"
#include "bound/qap_rlt2_ascent.h"
#include "bound/quadratic_bound.h"
#include "io/qaplib_text.h"
#include "problem/qap_work_form.h"

namespace tolvane {
namespace {

const char* const kProblems[] = {"nug20", "rou20", "tai20a", "nug25"};

// QAPLIB as Debian's r-cran-qap ships it: the problem and its optimal placement and value.
struct TKnown {
  TQapWorkForm Form;
  std::int64_t Optimum = 0;    // objective of the instance
  std::vector<int> Placement;  // an optimal one, from 0
};

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) throw std::runtime_error("cannot read " + path + " (r-cran-qap)");
  return text.str();
}

TKnown LoadKnown(const std::string& name) {
  const std::string stem = "/usr/lib/R/site-library/qap/qaplib/" + name;
  const auto problem = ParseQaplibText(ReadText(stem + ".dat"));
  if (!problem) throw std::runtime_error(stem + ".dat: " + problem.Message());
  auto form = MakeQapWorkForm(QapInstanceFromProblem(*problem));
  if (!form) throw std::runtime_error(stem + ".dat: " + form.Message());
  TKnown known{*form, 0, {}};
  std::istringstream solution(ReadText(stem + ".sln"));
  int n = 0;
  solution >> n >> known.Optimum;
  for (int i = 0; i < n; ++i) {
    int position = 0;
    solution >> position;
    known.Placement.push_back(position - 1);
  }
  if (!solution || n != known.Form.Size) throw std::runtime_error(stem + ".sln: unreadable");
  return known;
}

// The root (depth 0) or the node of the given depth on the optimal placement's path.
std::vector<std::int16_t> NodeAt(const TKnown& known, int depth) {
  std::vector<std::int16_t> node(known.Placement.size(), -1);
  for (int i = 0; i < depth; ++i) {
    node[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(known.Placement[static_cast<std::size_t>(i)]);
  }
  return node;
}

void Report(benchmark::State& state, const TKnown& known, std::int64_t formBound,
            const std::string& method) {
  const std::int64_t bound = known.Form.ObjectiveAtLeast(formBound);
  if (bound > known.Optimum) throw std::logic_error(method + ": bound above the optimum");
  state.counters["bound"] = static_cast<double>(bound);
  state.counters["gap_pct"] =
      100.0 * static_cast<double>(known.Optimum - bound) / static_cast<double>(known.Optimum);
  state.SetLabel(std::string(kProblems[state.range(0)]) + " " + method);
}

// Arguments: problem, depth, and for the rising bounds their iterations.
void BM_NodeGilmoreLawler(benchmark::State& state) {
  const TKnown known = LoadKnown(kProblems[state.range(0)]);
  const std::vector<std::int16_t> node = NodeAt(known, static_cast<int>(state.range(1)));
  TQapNodeBound bounder(known.Form);
  std::int64_t bound = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bound = bounder.Evaluate(node.data()));
  Report(state, known, bound, "glb");
}

void BM_NodeDualAscent(benchmark::State& state) {
  const TKnown known = LoadKnown(kProblems[state.range(0)]);
  const std::vector<std::int16_t> node = NodeAt(known, static_cast<int>(state.range(1)));
  TQapDualAscent ascent(known.Form);
  std::int64_t bound = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bound = ascent.Bound(node.data(), static_cast<int>(state.range(2))));
  }
  Report(state, known, bound, "level-1 ascent");
}

void BM_NodeQuadratic(benchmark::State& state) {
  const TKnown known = LoadKnown(kProblems[state.range(0)]);
  const std::vector<std::int16_t> node = NodeAt(known, static_cast<int>(state.range(1)));
  const std::vector<int> pinned(node.begin(), node.end());
  TQuadraticBoundLimits limits;
  limits.MaxIterations = static_cast<int>(state.range(2));
  std::int64_t bound = 0;
  for (auto _ : state) {
    TRunControl run;
    benchmark::DoNotOptimize(
        bound = QuadraticProgrammingBound(known.Form, pinned, run, limits).Bound.value_or(0));
  }
  Report(state, known, bound, "qpb");
}

void BM_NodeRlt2(benchmark::State& state) {
  const TKnown known = LoadKnown(kProblems[state.range(0)]);
  const std::vector<std::int16_t> node = NodeAt(known, static_cast<int>(state.range(1)));
  TQapRlt2Ascent ascent(known.Form);
  std::int64_t bound = 0;
  for (auto _ : state) {
    const auto result = ascent.Bound(node.data(), static_cast<int>(state.range(2)));
    if (!result) throw std::runtime_error(result.Message());
    benchmark::DoNotOptimize(bound = result->Bound);
  }
  Report(state, known, bound, "level-2 ascent");
}

BENCHMARK(BM_NodeGilmoreLawler)
    ->ArgNames({"problem", "depth"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 2}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NodeDualAscent)
    ->ArgNames({"problem", "depth", "iterations"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 2}, {5, 30, 200}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeQuadratic)
    ->ArgNames({"problem", "depth", "iterations"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 2}, {50, 1000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeRlt2)
    ->ArgNames({"problem", "depth", "iterations"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 2}, {5, 30, 100}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
