// One node of a proof bounded by the doubly nonnegative relaxation, warm and cold: the child
// of the root that pins element 0 on position 0 in nug20 and nug25 (Debian's r-cran-qap), after
// the given ADMM steps, started from the barycentre (cold) or from the root's state after 200
// steps restricted to the child's face (warm; the restriction is timed with the node). The
// counters give the bound reached as a percentage below the problem's optimum (the child's own
// optimum is at least that), beside Gilmore-Lawler's bound of the same node.
//
// BM_DnnGate: whether the relaxation pays as a gate at the first levels of the proof. Along
// kGatePaths random paths from the root of nug20, rou20 and tai20a by the proof's own node rule
// (at each depth 1-4 a random child the proof keeps and whose own bounds leave it open, since
// the proof spends nothing below the others), each node runs the relaxation warm from its
// parent's state (the root's after 200 steps at depth 1) until its certified bound reaches the
// optimum, the incumbent, or kGateSteps steps. Beside it, the subtree the proof would spend
// below the node, by Knuth's estimate through the proof's own rule with the node's pins
// (kSubtreeSeconds of probes, and kProofSeconds for the whole proof). Per depth: the nodes
// sampled, those closed, the mean steps of a closing, the relaxation's and the subtrees' mean
// CPU seconds, the level's size by Knuth's weights (the product of the open children counts
// along the path) and the whole proof's estimated CPU seconds; and for step caps of 30, 100 and
// kGateSteps what a gate at that depth alone would save, in percent of the proof (the subtrees
// of the nodes closed within the cap less the steps spent on every node, weighted over the
// level; the parents' runs that give the warm starts are not counted). Paths go on below closed
// nodes, so that each depth is measured as the only one gated. One thread; the per-node lines
// go to standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bound/dnn_bound.h"
#include "bound/lower_bound.h"
#include "exact/proof_node_step.h"
#include "exact/qap_exact.h"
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

const char* const kGateProblems[] = {"nug20", "rou20", "tai20a"};
constexpr int kGateDepths = 4;
constexpr int kGatePaths = 16;
constexpr int kGateSteps = 300;
constexpr double kSubtreeSeconds = 2;
constexpr double kProofSeconds = 20;
constexpr int kGateCaps[] = {30, 100, kGateSteps};

// One node of a path: its weight, the steps that closed it (0: none within kGateSteps), the
// relaxation's steps and seconds, and the estimated CPU seconds of the proof's subtree below it.
struct TGateNode {
  double Weight = 0;  // Knuth's: the product of the open children counts along its path
  int ClosedAfter = 0;
  int Steps = 0;
  double Seconds = 0;
  double Subtree = 0;
};

double Since(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// The relaxation on the node pinned, warm from start, until its bound reaches optimum or
// kGateSteps steps; its state is kept for the children.
TDnnBoundRun RunUntilClosed(const TQapWorkForm& form, const std::vector<int>& pinned,
                            const TDnnState* start, std::int64_t optimum) {
  std::atomic<std::int64_t> rising{std::numeric_limits<std::int64_t>::min()};
  std::atomic<bool> done{false};
  TRunControl run;
  std::thread watch([&] {
    while (!done.load()) {
      if (rising.load() >= optimum) run.RequestStop();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  TDnnBoundRun found = DoublyNonnegativeBound(
      form, pinned, run,
      {.MaxIterations = kGateSteps, .Rising = &rising, .Warm = start, .KeepState = true});
  done = true;
  watch.join();
  return found;
}

// Knuth's estimate of the proof's CPU seconds below the node pinned (depth pins placed below
// the proof's root), with the optimum as the incumbent.
double SubtreeSeconds(const TQapInstance& instance, const std::vector<int>& pinned, int depth,
                      std::int64_t optimum, std::uint64_t seed, double probeSeconds) {
  TQapExactOptions options;
  options.Threads = 1;
  options.UpperObjective = optimum;
  options.SplitPlaced = depth;
  for (std::size_t i = 0; i < pinned.size(); ++i) {
    if (pinned[i] >= 0) options.Fixed.push_back({static_cast<int>(i), pinned[i]});
  }
  std::vector<int> start(pinned.size());
  for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<int>(i);
  TRunControl run(probeSeconds);
  const auto estimate =
      EstimateQapProofTree(instance, WithFixedPairs(start, options.Fixed), options,
                           std::numeric_limits<std::uint64_t>::max(), seed, run);
  if (!estimate) throw std::runtime_error(estimate.Message());
  return estimate->Seconds;
}

// Every path's nodes of one problem, by depth (1 .. kGateDepths at 0 .. kGateDepths - 1), and
// the whole proof's estimated CPU seconds.
struct TGateSample {
  std::vector<std::vector<TGateNode>> ByDepth;
  double ProofSeconds = 0;
};

const TGateSample& GateNodes(int problemIndex) {
  static std::map<int, TGateSample> cache;
  if (auto found = cache.find(problemIndex); found != cache.end()) return found->second;
  const std::string name = kGateProblems[problemIndex];
  const auto read = ReadProblemFile(kQaplib + name + ".dat");
  if (!read) throw std::runtime_error(read.Message());
  std::ifstream solution(kQaplib + name + ".sln");
  int size = 0;
  std::int64_t optimum = 0;
  if (!(solution >> size >> optimum)) throw std::runtime_error("cannot read " + name + ".sln");
  auto form = MakeQapWorkForm(read->Instance);
  if (!form) throw std::runtime_error(form.Message());
  const int n = form->Size;
  const std::int64_t incumbent = form->FormValue(optimum);
  TRunControl rootRun;
  const auto rootBegan = std::chrono::steady_clock::now();
  const auto root =
      DoublyNonnegativeBound(*form, {}, rootRun, {.MaxIterations = 200, .KeepState = true});
  std::fprintf(stderr, "%s root 200 steps %.1f s, %.2f %% below the optimum\n", name.c_str(),
               Since(rootBegan),
               100.0 * static_cast<double>(optimum - form->ObjectiveAtLeast(*root.Bound)) /
                   static_cast<double>(optimum));
  // The proof's own node rule (bounds, branching, symmetries, the quadratic programming bound
  // on every node the size chooses), against the optimum as the incumbent.
  const TQapProofTuning tuning;
  const std::atomic<std::int64_t> best{incumbent};
  const std::atomic<bool> stop{false};
  proof::TNodeStep step(*form, tuning, {0, tuning.QuadraticFreeElements(n, form->Symmetric), false},
                        best, stop, [](const std::vector<int>&, std::int64_t) {});
  proof::TWorker worker(*form);
  worker.Beside = true;
  std::mt19937_64 random(7 + static_cast<std::uint64_t>(problemIndex));
  TGateSample sample;
  sample.ByDepth.resize(kGateDepths);
  sample.ProofSeconds =
      SubtreeSeconds(read->Instance, std::vector<int>(static_cast<std::size_t>(n), -1), 0, optimum,
                     99, kProofSeconds);
  for (int path = 0; path < kGatePaths; ++path) {
    std::vector<int> pinned(static_cast<std::size_t>(n), -1);
    std::shared_ptr<const TDnnState> parent = root.State;
    std::vector<std::int16_t> positionOf(static_cast<std::size_t>(n), -1);
    step.Expand(worker, positionOf.data(), std::numeric_limits<std::int64_t>::min());
    std::vector<proof::TChild> children = worker.Children;
    double weight = 1;
    for (int depth = 1; depth <= kGateDepths; ++depth) {
      // The children the proof keeps and then expands (their own bounds leave them open); one
      // of them at random.
      std::vector<std::pair<proof::TChild, std::vector<proof::TChild>>> open;
      for (const proof::TChild& candidate : children) {
        positionOf[static_cast<std::size_t>(candidate.Element)] =
            static_cast<std::int16_t>(candidate.Position);
        if (step.Expand(worker, positionOf.data(), candidate.Bound)) {
          open.emplace_back(candidate, worker.Children);
        }
        positionOf[static_cast<std::size_t>(candidate.Element)] = -1;
      }
      if (open.empty()) break;
      weight *= static_cast<double>(open.size());
      auto& [chosen, grandchildren] = open[random() % open.size()];
      const int element = chosen.Element;
      const int position = chosen.Position;
      positionOf[static_cast<std::size_t>(element)] = static_cast<std::int16_t>(position);
      std::vector<int> child = pinned;
      child[static_cast<std::size_t>(element)] = position;
      // The restriction of the parent's state is timed with the node.
      const auto began = std::chrono::steady_clock::now();
      const auto start = ChildDnnState(*parent, *form, pinned, element, position);
      const TDnnBoundRun found = RunUntilClosed(*form, child, start ? &*start : nullptr, optimum);
      TGateNode node;
      node.Weight = weight;
      node.Seconds = Since(began);
      node.Steps = found.Iterations;
      const bool closed = found.Bound && form->ObjectiveAtLeast(*found.Bound) >= optimum;
      node.ClosedAfter = closed ? found.Iterations : 0;
      node.Subtree = SubtreeSeconds(read->Instance, child, depth, optimum,
                                    static_cast<std::uint64_t>(path * 16 + depth), kSubtreeSeconds);
      std::fprintf(stderr,
                   "%s path %d depth %d weight %.0f element %d position %d steps %d %.2f s %s, "
                   "%.3f %% below the optimum; subtree %.3g CPU s\n",
                   name.c_str(), path, depth, weight, element, position, node.Steps, node.Seconds,
                   closed ? "closed" : "open",
                   found.Bound
                       ? 100.0 *
                             static_cast<double>(optimum - form->ObjectiveAtLeast(*found.Bound)) /
                             static_cast<double>(optimum)
                       : 100.0,
                   node.Subtree);
      sample.ByDepth[static_cast<std::size_t>(depth - 1)].push_back(node);
      // The path goes on below a closed node too, so that each depth is measured as the only
      // one gated.
      if (!found.State) break;
      parent = found.State;
      pinned = std::move(child);
      children = std::move(grandchildren);
    }
  }
  return cache.emplace(problemIndex, std::move(sample)).first->second;
}

void BM_DnnGate(benchmark::State& state) {
  const int problem = static_cast<int>(state.range(0));
  const int depth = static_cast<int>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(GateNodes(problem));
  const TGateSample& sample = GateNodes(problem);
  const std::vector<TGateNode>& nodes = sample.ByDepth[static_cast<std::size_t>(depth - 1)];
  // Means over the paths; weighted by Knuth's weights, estimates over the whole level.
  double closed = 0, closingSteps = 0, seconds = 0, subtree = 0, steps = 0, level = 0;
  for (const TGateNode& node : nodes) {
    if (node.ClosedAfter > 0) {
      ++closed;
      closingSteps += node.ClosedAfter;
    }
    seconds += node.Seconds;
    subtree += node.Subtree;
    steps += node.Steps;
    level += node.Weight;
  }
  const double count = std::max<double>(1, static_cast<double>(nodes.size()));
  state.counters["nodes"] = static_cast<double>(nodes.size());
  state.counters["closed"] = closed;
  state.counters["close_steps"] = closed > 0 ? closingSteps / closed : 0;
  state.counters["dnn_s"] = seconds / count;
  state.counters["subtree_s"] = subtree / count;
  state.counters["level_nodes"] = level / kGatePaths;
  state.counters["proof_s"] = sample.ProofSeconds;
  const double stepSeconds = steps > 0 ? seconds / steps : 0;
  // What a gate at this depth alone would save over the whole level, in percent of the proof.
  for (const int cap : kGateCaps) {
    double net = 0;
    for (const TGateNode& node : nodes) {
      double saved = node.ClosedAfter > 0 && node.ClosedAfter <= cap ? node.Subtree : 0;
      saved -= stepSeconds * std::min(cap, node.ClosedAfter > 0 ? node.ClosedAfter : node.Steps);
      net += node.Weight * saved;
    }
    state.counters["saved_pct_" + std::to_string(cap)] =
        100.0 * net / kGatePaths / std::max(sample.ProofSeconds, 1e-9);
  }
  state.SetLabel(kGateProblems[problem]);
}
BENCHMARK(BM_DnnGate)
    ->ArgNames({"problem", "depth"})
    ->ArgsProduct({{0, 1, 2}, {1, 2, 3, 4}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace tolvane

BENCHMARK_MAIN();
