// Estimates the size and the CPU time of a proof before running it, by Knuth's random probes
// through the proof's own node rule (EstimateQapProofTree), as the planners of the nug30 proof
// did (Anstreicher, Brixius, Goux & Linderoth, Mathematical Programming 91, 2002): the CPU
// hours, and the cores a one-day run needs.
//
// Usage: qap_tree_estimate FILE OBJECTIVE [--seconds S] [--seed K] [--threads T]
//                          [--quadratic-free M] [--fix E:P[,E:P...]] [--split-placed K]
//   OBJECTIVE  the incumbent's objective, twice L (QAPLIB's .sln value, say): the tree that
//              proves it optimal
//   --seconds  time for the probes (default 30); --threads: probing threads (default all)
//   --quadratic-free  the quadratic programming bound at every node with at least M free
//              elements, instead of the proof's own rule
//   --fix      pins, counted from 1 (a part of a split: its file's "fixed"), and with
//              --split-placed K the last K of them placed by the split, so that the part's
//              rule is estimated (its depths counted from the split's root)
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_args.h"
#include "exact/qap_exact.h"
#include "io/problem_reader.h"
#include "run/run_control.h"

namespace {

using namespace tolvane;

using tolvane::bench::Parse;

// Adds the pins E:P[,E:P...] of text (counted from 1) to fixed; false when one is malformed.
bool ParsePins(std::string_view text, TFixedPairs& fixed) {
  while (!text.empty()) {
    const std::size_t comma = std::min(text.find(','), text.size());
    const std::string_view pin = text.substr(0, comma);
    const std::size_t colon = pin.find(':');
    if (colon == std::string_view::npos) return false;
    const auto element = Parse<int>(pin.substr(0, colon));
    const auto position = Parse<int>(pin.substr(colon + 1));
    if (!element || !position) return false;
    fixed.push_back({*element - 1, *position - 1});
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (argc - 3) % 2 != 0) {
    std::cerr << "usage: qap_tree_estimate FILE OBJECTIVE [--seconds S] [--seed K] [--threads T] "
                 "[--quadratic-free M] [--fix E:P[,E:P...]] [--split-placed K]\n";
    return 2;
  }
  const auto objective = Parse<std::int64_t>(argv[2]);
  double seconds = 30;
  std::uint64_t seed = 1;
  std::optional<int> threads, quadraticFree;
  TFixedPairs fixed;
  int splitPlaced = 0;
  for (int k = 3; k + 1 < argc; k += 2) {
    const std::string option = argv[k];
    if (option == "--seconds" && Parse<double>(argv[k + 1])) {
      seconds = *Parse<double>(argv[k + 1]);
    } else if (option == "--seed" && Parse<std::uint64_t>(argv[k + 1])) {
      seed = *Parse<std::uint64_t>(argv[k + 1]);
    } else if (option == "--threads" && Parse<int>(argv[k + 1])) {
      threads = *Parse<int>(argv[k + 1]);
    } else if (option == "--quadratic-free" && Parse<int>(argv[k + 1])) {
      quadraticFree = *Parse<int>(argv[k + 1]);
    } else if (option == "--split-placed" && Parse<int>(argv[k + 1])) {
      splitPlaced = *Parse<int>(argv[k + 1]);
    } else if (option == "--fix") {
      if (!ParsePins(argv[k + 1], fixed)) {
        std::cerr << "qap_tree_estimate: bad pins " << argv[k + 1] << "\n";
        return 2;
      }
    } else {
      std::cerr << "qap_tree_estimate: bad option " << option << "\n";
      return 2;
    }
  }
  const auto read = ReadProblemFile(argv[1]);
  if (!read || !objective) {
    std::cerr << "qap_tree_estimate: " << (read ? "bad OBJECTIVE" : read.Message()) << "\n";
    return 1;
  }
  // Any start: the objective given is the incumbent, and only placements below it are looked for.
  std::vector<int> start(static_cast<std::size_t>(read->Instance.Size));
  std::iota(start.begin(), start.end(), 0);
  TQapExactOptions options;
  options.Threads = threads;
  options.QuadraticFreeElements = quadraticFree;
  options.UpperObjective = *objective;
  options.Fixed = fixed;
  options.SplitPlaced = splitPlaced;
  TRunControl run(seconds);
  const auto estimate = EstimateQapProofTree(read->Instance, WithFixedPairs(start, fixed), options,
                                             std::numeric_limits<std::uint64_t>::max(), seed, run);
  if (!estimate) {
    std::cerr << "qap_tree_estimate: " << estimate.Message() << "\n";
    return 1;
  }
  const double cpuHours = estimate->Seconds / 3600;
  std::printf("problem %s n %d objective %lld\n", argv[1], read->Instance.Size,
              static_cast<long long>(*objective));
  std::printf("probes %llu (%llu nodes evaluated) in %.0f s on %d threads\n",
              static_cast<unsigned long long>(estimate->Probes),
              static_cast<unsigned long long>(estimate->Expanded), run.Elapsed(),
              ThreadCount(threads));
  std::printf("estimated nodes %.3g (standard error %.2g)\n", estimate->Nodes,
              estimate->NodesError);
  std::printf("estimated CPU seconds %.3g (standard error %.2g)\n", estimate->Seconds,
              estimate->SecondsError);
  std::printf("CPU hours %.3g; cores for a one-day run %.3g\n", cpuHours, cpuHours / 24);
  std::printf("depth nodes CPU-seconds\n");
  for (std::size_t depth = 0; depth < estimate->Levels.size(); ++depth) {
    std::printf("%zu %.3g %.3g\n", depth, estimate->Levels[depth].Nodes,
                estimate->Levels[depth].Seconds);
  }
  return 0;
}
