#include "problem/qap_instance.h"

#include <string>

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
      instance.Connections[instance.Index(i, j)] =
          problem.MatrixC[i + 1].Values[static_cast<std::size_t>(j + 1)];
      instance.Distances[instance.Index(i, j)] =
          problem.MatrixD[i + 1].Values[static_cast<std::size_t>(j + 1)];
    }
  }
  return instance;
}

TResult<TProblem, TProblemFault> ProblemFromInstance(const TQapInstance& instance) {
  const int n = instance.Size;
  if (!IsValidElementCount(n)) {
    return {TProblemFault::OutOfRange,
            "n = " + std::to_string(n) + " is outside " + std::to_string(MinElements) + " .. " +
                std::to_string(MaxElements) + ", the most the window and a data file hold"};
  }
  constexpr std::int64_t kMaxWord = 65535;
  TProblem problem;
  problem.GridSize = static_cast<std::uint16_t>(n + 1);
  for (int m = 0; m < 2; ++m) {
    const auto& values = m == 0 ? instance.Connections : instance.Distances;
    TWorkMatrix& matrix = m == 0 ? problem.MatrixC : problem.MatrixD;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const std::int64_t value = values[instance.Index(i, j)];
        if (value < 0 || value > kMaxWord) {
          return {TProblemFault::OutOfRange,
                  std::string(m == 0 ? "C" : "D") + "[" + std::to_string(i + 1) + "][" +
                      std::to_string(j + 1) + "] = " + std::to_string(value) +
                      " is outside 0 .. 65535, the range of the window and a data file"};
        }
        matrix[i + 1].Values[static_cast<std::size_t>(j + 1)] = static_cast<std::uint16_t>(value);
      }
    }
  }
  return problem;
}

std::int64_t QapObjective(const TQapInstance& instance, const std::vector<int>& placement) {
  // Row by row, and the zeros of C skipped: they cost no look-up in D, whose reads follow the
  // placement and miss the cache at large n.
  const std::size_t n = static_cast<std::size_t>(instance.Size);
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t* c = &instance.Connections[i * n];
    const std::int64_t* d = &instance.Distances[static_cast<std::size_t>(placement[i]) * n];
    for (std::size_t j = 0; j < n; ++j) {
      if (c[j] != 0) sum += c[j] * d[placement[j]];
    }
  }
  return sum;
}

double QapLength(const TQapInstance& instance, const std::vector<int>& placement) {
  return 0.5 * static_cast<double>(QapObjective(instance, placement));
}

std::string QapLengthText(std::int64_t objective) {
  // objective / 2 rounds toward zero, so the half carries the sign of the objective.
  std::string text = std::to_string(objective / 2);
  if (objective % 2 != 0) {
    if (objective < 0 && objective / 2 == 0) text = "-0";
    text += ".5";
  }
  return text;
}

std::string QaplibSolutionText(std::int64_t objective, const std::vector<int>& placement) {
  std::string text = std::to_string(placement.size()) + " " + std::to_string(objective) + "\n";
  for (std::size_t i = 0; i < placement.size(); ++i) {
    text += std::to_string(placement[i] + 1);
    text += (i + 1) % 20 == 0 || i + 1 == placement.size() ? "\n" : " ";
  }
  return text;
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
