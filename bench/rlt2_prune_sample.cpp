// How many nodes near the root the level-2 dual ascent would close where Gilmore-Lawler does
// not: random nodes of a given depth (distinct random elements on distinct random positions),
// each bounded by Gilmore-Lawler and then by the level-2 ascent stopped at the optimum, against
// the optimum as the incumbent. Prints, per node, both bounds' gaps and the ascent's time, and
// the share closed and the mean time; what that saves is the closed nodes' subtrees, which
// bench/qap_tree_estimate's levels put a price on.
//
// Usage: rlt2_prune_sample FILE OPTIMUM DEPTH NODES ITERATIONS [SEED]
#include <chrono>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_args.h"
#include "bound/qap_node_bound.h"
#include "bound/qap_rlt2_ascent.h"
#include "io/problem_reader.h"
#include "problem/qap_work_form.h"

int main(int argc, char** argv) {
  using namespace tolvane;
  using tolvane::bench::Parse;
  if (argc < 6 || argc > 7) {
    std::cerr << "usage: rlt2_prune_sample FILE OPTIMUM DEPTH NODES ITERATIONS [SEED]\n";
    return 2;
  }
  const auto optimum = Parse<std::int64_t>(argv[2]);
  const auto depth = Parse<int>(argv[3]);
  const auto nodes = Parse<int>(argv[4]);
  const auto iterations = Parse<int>(argv[5]);
  const auto seed = argc == 7 ? Parse<std::uint64_t>(argv[6]) : std::optional<std::uint64_t>(1);
  if (!optimum || !depth || !nodes || !iterations || !seed) {
    std::cerr << "rlt2_prune_sample: bad argument\n";
    return 2;
  }
  const auto read = ReadProblemFile(argv[1]);
  if (!read) {
    std::cerr << read.Message() << "\n";
    return 1;
  }
  const auto form = MakeQapWorkForm(read->Instance);
  if (!form) {
    std::cerr << argv[1] << ": " << form.Message() << "\n";
    return 1;
  }
  const int n = form->Size;
  if (*depth < 0 || *depth >= n) {
    std::cerr << "rlt2_prune_sample: depth outside 0 .. " << n - 1 << "\n";
    return 2;
  }
  const std::int64_t incumbent = form->FormValue(*optimum);
  TQapNodeBound glb(*form);
  TQapRlt2Ascent ascent(*form);
  std::mt19937_64 random(*seed);
  int glbClosed = 0, closed = 0;
  double seconds = 0;
  std::printf("node  glb_gap_pct  rlt2_gap_pct  iterations  seconds\n");
  for (int k = 0; k < *nodes; ++k) {
    std::vector<int> elements(static_cast<std::size_t>(n)), positions(elements.size());
    std::iota(elements.begin(), elements.end(), 0);
    std::iota(positions.begin(), positions.end(), 0);
    std::shuffle(elements.begin(), elements.end(), random);
    std::shuffle(positions.begin(), positions.end(), random);
    std::vector<std::int16_t> node(elements.size(), -1);
    for (int t = 0; t < *depth; ++t) {
      node[static_cast<std::size_t>(elements[static_cast<std::size_t>(t)])] =
          static_cast<std::int16_t>(positions[static_cast<std::size_t>(t)]);
    }
    const std::int64_t low = glb.Evaluate(node.data());
    const auto gap = [&](std::int64_t bound) {
      return 100.0 * static_cast<double>(incumbent - bound) / static_cast<double>(incumbent);
    };
    if (low >= incumbent) {
      ++glbClosed;
      std::printf("%4d  %11.3f  %12s  %10s  %7s\n", k, gap(low), "-", "-", "-");
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto bound = ascent.Bound(node.data(), *iterations, nullptr, incumbent);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!bound) {
      std::cerr << argv[1] << ": " << bound.Message() << "\n";
      return 1;
    }
    seconds += took;
    if (bound->Bound >= incumbent) ++closed;
    std::printf("%4d  %11.3f  %12.3f  %10d  %7.2f\n", k, gap(low), gap(bound->Bound),
                bound->Iterations, took);
  }
  const int tried = *nodes - glbClosed;
  std::printf(
      "depth %d: %d nodes, %d closed by Gilmore-Lawler; of the other %d the level-2 "
      "ascent (at most %d iterations) closed %d, in %.2f s each on average\n",
      *depth, *nodes, glbClosed, tried, *iterations, closed, tried > 0 ? seconds / tried : 0.0);
  return 0;
}
