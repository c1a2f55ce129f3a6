#include "qap_instance.h"

namespace tolvane {

TQapInstance QapInstanceFromProblem(const TProblem& problem) {
  TQapInstance instance;
  const int n = problem.ElementCount();
  instance.Size = n;
  const auto cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  instance.Connections.resize(cells);
  instance.Distances.resize(cells);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      instance.Connections[instance.Index(i, j)] = problem.MatrixC[i + 1].Values[j + 1];
      instance.Distances[instance.Index(i, j)] = problem.MatrixD[i + 1].Values[j + 1];
    }
  }
  return instance;
}

std::int64_t QapObjective(const TQapInstance& instance, const std::vector<int>& placement) {
  std::int64_t sum = 0;
  for (int i = 0; i < instance.Size; ++i) {
    for (int j = 0; j < instance.Size; ++j) {
      sum += instance.C(i, j) * instance.D(placement[static_cast<std::size_t>(i)],
                                           placement[static_cast<std::size_t>(j)]);
    }
  }
  return sum;
}

double QapLength(const TQapInstance& instance, const std::vector<int>& placement) {
  return 0.5 * static_cast<double>(QapObjective(instance, placement));
}

bool IsPlacement(const TQapInstance& instance, const std::vector<int>& placement) {
  if (placement.size() != static_cast<std::size_t>(instance.Size)) return false;
  std::vector<bool> seen(placement.size(), false);
  for (const int position : placement) {
    if (position < 0 || position >= instance.Size) return false;
    if (seen[static_cast<std::size_t>(position)]) return false;
    seen[static_cast<std::size_t>(position)] = true;
  }
  return true;
}

}  // namespace tolvane
