// One node of a proof bounded by the doubly nonnegative relaxation, warm and cold: the child
// of the root that pins element 0 on position 0 in nug20 and nug25 (Debian's r-cran-qap), after
// the given ADMM steps, started from the barycentre (cold) or from the root's state after 200
// steps restricted to the child's face (warm; the restriction is timed with the node). The
// counters give the bound reached as a percentage below the problem's optimum (the child's own
// optimum is at least that), beside Gilmore-Lawler's bound of the same node.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bound/dnn_bound.h"
#include "bound/lower_bound.h"
#include "io/problem_reader.h"

namespace tolvane {
namespace {

const std::string kQaplib = "/usr/lib/R/site-library/qap/qaplib/";

struct TProblem {
  TQapInstance Instance;
  TQapWorkForm Form;
  double Optimum = 0;  // the objective, as QAPLIB's .sln gives it
  std::shared_ptr<const TDnnState> Root;
};

// The problem, its optimum and the root's state after 200 steps, made once per problem.
const TProblem& Problem(int n) {
  static std::map<int, TProblem> problems;
  if (auto found = problems.find(n); found != problems.end()) return found->second;
  const std::string name = "nug" + std::to_string(n);
  const auto read = ReadProblemFile(kQaplib + name + ".dat");
  if (!read) throw std::runtime_error(read.Message());
  std::ifstream solution(kQaplib + name + ".sln");
  int size = 0;
  double value = 0;
  if (!(solution >> size >> value)) throw std::runtime_error("cannot read " + name + ".sln");
  auto form = MakeQapWorkForm(read->Instance);
  if (!form) throw std::runtime_error(form.Message());
  TProblem problem{read->Instance, *form, value, nullptr};
  TRunControl run;
  problem.Root =
      DoublyNonnegativeBound(problem.Form, {}, run, {.MaxIterations = 200, .KeepState = true})
          .State;
  return problems.emplace(n, std::move(problem)).first->second;
}

double BelowOptimum(const TProblem& problem, std::int64_t objective) {
  return 100.0 * (problem.Optimum - static_cast<double>(objective)) / problem.Optimum;
}

void BM_DnnNode(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool warm = state.range(1) == 1;
  const int steps = static_cast<int>(state.range(2));
  const TProblem& problem = Problem(n);
  std::vector<int> pinned(static_cast<std::size_t>(n), -1);
  pinned[0] = 0;
  std::int64_t bound = 0;
  for (auto _ : state) {
    std::optional<TDnnState> start;
    if (warm) start = ChildDnnState(*problem.Root, problem.Form, {}, 0, 0);
    TRunControl run;
    const auto found = DoublyNonnegativeBound(
        problem.Form, pinned, run, {.MaxIterations = steps, .Warm = start ? &*start : nullptr});
    bound = problem.Form.ObjectiveAtLeast(found.Bound.value_or(0));
  }
  state.counters["below_opt_pct"] = BelowOptimum(problem, bound);
  state.SetLabel(warm ? "warm" : "cold");
}
BENCHMARK(BM_DnnNode)
    ->ArgNames({"n", "warm", "steps"})
    ->ArgsProduct({{20, 25}, {0, 1}, {10, 30, 100, 300}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_GilmoreLawlerNode(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TProblem& problem = Problem(n);
  std::int64_t bound = 0;
  for (auto _ : state) {
    bound = QapLowerBound(problem.Instance, TBoundMethod::GilmoreLawler, {{0, 0}})->Objective;
  }
  state.counters["below_opt_pct"] = BelowOptimum(problem, bound);
}
BENCHMARK(BM_GilmoreLawlerNode)->Arg(20)->Arg(25)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
