// Knuth's estimate of the proof's tree from random probes down from the root, before a proof
// (EstimateQapProofTree) and beside one, for its time left.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "exact/proof_branching.h"
#include "exact/proof_tuning.h"
#include "exact/qap_exact.h"
#include "problem/qap_work_form.h"
#include "run/run_control.h"

namespace tolvane::proof {

// The root of every probe: its children and the time its expansion took.
struct TProbeRoot {
  double Seconds = 0;
  std::vector<TChild> Children;
};

// Sums over probes of their estimates of the nodes and of the seconds, and of their squares;
// by depth below the root, of the estimates alone.
struct TProbeSums {
  std::uint64_t Count = 0;
  double Nodes = 0, NodesSquared = 0, Seconds = 0, SecondsSquared = 0;
  std::vector<TQapLevelEstimate> Levels;

  void Add(double nodes, double seconds);
  void AddAtLevel(std::size_t depth, double nodes, double seconds);
  void Merge(const TProbeSums& other);
};

// The mean of k probes' estimates and its standard error (the sample's deviation over the
// square root of k).
std::pair<double, double> MeanAndError(double sum, double squares, std::uint64_t k);

// The estimate the sums of the probes give; expanded: the nodes they evaluated.
TQapTreeEstimate TreeEstimate(const TProbeSums& total, std::uint64_t expanded);

// One probe down from rootPositions, into one child chosen at random at each node: the number
// of nodes and the seconds of the whole tree it estimates, added to sums. A node reached
// through children counts k1, k2, ... stands for k1 * k2 * ... nodes like it. expand(worker,
// positionOf, inherited) evaluates a node as the proof does, listing its children in
// worker.Children. A probe beside a proof counts no node and ends, uncounted, once watched
// (when given) should end; otherwise each node below the root counts in nodes.
template <typename TExpand>
void Probe(TWorker& worker, const std::vector<std::int16_t>& rootPositions, const TProbeRoot& root,
           std::mt19937_64& random, TProbeSums& sums, const TRunControl* watched,
           std::atomic<std::uint64_t>& nodes, TExpand&& expand) {
  using TClock = std::chrono::steady_clock;
  std::vector<std::int16_t> positionOf = rootPositions;
  double weight = 1, estimated = 1, seconds = root.Seconds;
  sums.AddAtLevel(0, 1, root.Seconds);
  const std::vector<TChild>* children = &root.Children;
  for (std::size_t depth = 1; !children->empty(); ++depth) {
    if (worker.Beside && watched != nullptr && watched->ShouldEnd()) return;
    const TChild child =
        (*children)[std::uniform_int_distribution<std::size_t>(0, children->size() - 1)(random)];
    weight *= static_cast<double>(children->size());
    positionOf[static_cast<std::size_t>(child.Element)] = static_cast<std::int16_t>(child.Position);
    const auto began = TClock::now();
    expand(worker, positionOf.data(), child.Bound);
    const double spent = weight * std::chrono::duration<double>(TClock::now() - began).count();
    seconds += spent;
    estimated += weight;
    sums.AddAtLevel(depth, weight, spent);
    if (!worker.Beside) nodes.fetch_add(1, std::memory_order_relaxed);
    children = &worker.Children;
  }
  sums.Add(estimated, seconds);
}

// The estimate made beside a proof from its root by the proof's own rule (Probe without side
// effects), against the incumbent of the moment: probes made for a worse incumbent are dropped
// when a better one comes.
struct TRemainingEstimate {
  TRemainingEstimate(const TQapWorkForm& form, const TQapProofTuning& tuning, double began)
      : Worker(form), Random(tuning.EstimateSeed), Began(began), Tuning(tuning) {
    Worker.Beside = true;
  }
  // True when probing now keeps the probes within their share of the proof's time.
  bool Due(double now) const;
  // Seconds left at the pace of the nodes done so far; nothing until the probes say enough.
  // The estimate's spread is wide and its mean is often passed before the end: then the top
  // of its 95 % range is taken, and nothing when the nodes done pass that too.
  std::optional<double> Remaining(std::uint64_t done, double now) const;

  TWorker Worker;
  TProbeRoot Root;
  TProbeSums Sums;
  std::mt19937_64 Random;
  std::optional<std::int64_t> Incumbent;  // the one the probes so far were made for
  double Began;
  double Spent = 0;
  const TQapProofTuning& Tuning;
};

}  // namespace tolvane::proof
