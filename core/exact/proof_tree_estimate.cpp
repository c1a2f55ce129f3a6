#include "exact/proof_tree_estimate.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tolvane::proof {

void TProbeSums::Add(double nodes, double seconds) {
  ++Count;
  Nodes += nodes;
  NodesSquared += nodes * nodes;
  Seconds += seconds;
  SecondsSquared += seconds * seconds;
}

void TProbeSums::AddAtLevel(std::size_t depth, double nodes, double seconds) {
  if (Levels.size() <= depth) Levels.resize(depth + 1);
  Levels[depth].Nodes += nodes;
  Levels[depth].Seconds += seconds;
}

void TProbeSums::Merge(const TProbeSums& other) {
  Count += other.Count;
  Nodes += other.Nodes;
  NodesSquared += other.NodesSquared;
  Seconds += other.Seconds;
  SecondsSquared += other.SecondsSquared;
  for (std::size_t depth = 0; depth < other.Levels.size(); ++depth) {
    AddAtLevel(depth, other.Levels[depth].Nodes, other.Levels[depth].Seconds);
  }
}

std::pair<double, double> MeanAndError(double sum, double squares, std::uint64_t k) {
  const double count = static_cast<double>(k);
  const double mean = sum / count;
  if (k < 2) return {mean, 0};
  const double variance = std::max(0.0, (squares - count * mean * mean) / (count - 1));
  return {mean, std::sqrt(variance / count)};
}

TQapTreeEstimate TreeEstimate(const TProbeSums& total, std::uint64_t expanded) {
  TQapTreeEstimate estimate;
  estimate.Probes = total.Count;
  estimate.Expanded = expanded;
  if (total.Count > 0) {
    std::tie(estimate.Nodes, estimate.NodesError) =
        MeanAndError(total.Nodes, total.NodesSquared, total.Count);
    std::tie(estimate.Seconds, estimate.SecondsError) =
        MeanAndError(total.Seconds, total.SecondsSquared, total.Count);
    estimate.Levels = total.Levels;
    for (TQapLevelEstimate& level : estimate.Levels) {
      level.Nodes /= static_cast<double>(total.Count);
      level.Seconds /= static_cast<double>(total.Count);
    }
  }
  return estimate;
}

bool TRemainingEstimate::Due(double now) const {
  return now - Began >= Tuning.EstimateAfter && Spent < Tuning.EstimateShare * (now - Began) + 0.1;
}

std::optional<double> TRemainingEstimate::Remaining(std::uint64_t done, double now) const {
  if (Sums.Count < Tuning.EstimateProbes || done == 0 || now <= Began) return std::nullopt;
  const auto [mean, error] = MeanAndError(Sums.Nodes, Sums.NodesSquared, Sums.Count);
  double left = mean - static_cast<double>(done);
  if (left <= 0) left = mean + 2 * error - static_cast<double>(done);
  if (left <= 0) return std::nullopt;
  return left / (static_cast<double>(done) / (now - Began));
}

}  // namespace tolvane::proof
