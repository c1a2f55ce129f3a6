// The Frank-Wolfe start alone on a shuffled random graph: its time, steps, accuracy and peak
// memory, for the figures of bench/graph_matching.py without the steps around it.
// Usage: frank_wolfe_run N [NOISE_PERCENT] [er|powerlaw] [DENSITY_PERCENT]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "problem/qap_instance.h"
#include "run/run_control.h"
#include "search/frank_wolfe_start.h"

namespace {

using tolvane::TQapInstance;

std::size_t Z(int value) { return static_cast<std::size_t>(value); }

// A symmetric 0/1 graph: Erdos-Renyi, or Chung-Lu with weights (i + 1)^(-1/1.5) scaled to the
// density (capped probabilities make it a little sparser than asked).
std::vector<std::int64_t> Graph(int n, double density, bool powerLaw, std::mt19937_64& random) {
  std::vector<double> weight(Z(n), 1.0);
  double scale = density;
  if (powerLaw) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += weight[Z(i)] = std::pow(i + 1.0, -1 / 1.5);
    scale = density * n * n / (sum * sum);
  }
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<std::int64_t> graph(Z(n) * Z(n), 0);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (uniform(random) < std::min(1.0, scale * weight[Z(i)] * weight[Z(j)])) {
        graph[Z(i) * Z(n) + Z(j)] = graph[Z(j) * Z(n) + Z(i)] = 1;
      }
    }
  }
  return graph;
}

// share of the edges removed and as many non-edges added.
void MoveEdges(std::vector<std::int64_t>& graph, int n, double share, std::mt19937_64& random) {
  std::vector<std::size_t> edges, gaps;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      (graph[Z(i) * Z(n) + Z(j)] != 0 ? edges : gaps).push_back(Z(i) * Z(n) + Z(j));
    }
  }
  std::shuffle(edges.begin(), edges.end(), random);
  std::shuffle(gaps.begin(), gaps.end(), random);
  const auto moved =
      static_cast<std::size_t>(std::llround(share * static_cast<double>(edges.size())));
  for (std::size_t e = 0; e < moved && e < gaps.size(); ++e) {
    for (const auto& [cell, value] :
         {std::pair{edges[e], std::int64_t{0}}, {gaps[e], std::int64_t{1}}}) {
      const std::size_t i = cell / Z(n), j = cell % Z(n);
      graph[i * Z(n) + j] = graph[j * Z(n) + i] = value;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: frank_wolfe_run N [NOISE_PERCENT] [er|powerlaw] [DENSITY_PERCENT]\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const double noise = argc > 2 ? std::atof(argv[2]) / 100 : 0;
  const bool powerLaw = argc > 3 && std::string(argv[3]) == "powerlaw";
  const double density = argc > 4 ? std::atof(argv[4]) / 100 : 0.05;
  if (n < 3) {
    std::fprintf(stderr, "frank_wolfe_run: N must be at least 3\n");
    return 2;
  }
  std::mt19937_64 random(1);
  const std::vector<std::int64_t> g = Graph(n, density, powerLaw, random);
  std::vector<std::int64_t> h = g;
  MoveEdges(h, n, noise, random);
  std::vector<int> hidden(Z(n));
  std::iota(hidden.begin(), hidden.end(), 0);
  std::shuffle(hidden.begin(), hidden.end(), random);
  // Maximizing the edges kept: C = -G, D = H shuffled (D[hidden[i]][hidden[j]] = H[i][j]).
  TQapInstance instance;
  instance.Size = n;
  instance.Connections.resize(g.size());
  instance.Distances.resize(h.size());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      instance.Connections[Z(i) * Z(n) + Z(j)] = -g[Z(i) * Z(n) + Z(j)];
      instance.Distances[Z(hidden[Z(i)]) * Z(n) + Z(hidden[Z(j)])] = h[Z(i) * Z(n) + Z(j)];
    }
  }
  std::vector<int> identity(Z(n));
  std::iota(identity.begin(), identity.end(), 0);
  tolvane::TRunControl run;
  const auto began = std::chrono::steady_clock::now();
  const auto start = tolvane::FrankWolfeStart(instance, identity, {}, run);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (!start) {
    std::fprintf(stderr, "frank_wolfe_run: %s\n", start.Message().c_str());
    return 1;
  }
  int right = 0;
  for (int i = 0; i < n; ++i) right += start->Placement[Z(i)] == hidden[Z(i)] ? 1 : 0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "n %d %s noise %.0f %%: %.2f s, %d steps%s, accuracy %.1f %%, edges kept %lld of "
      "%lld, peak memory %ld MB (the two matrices %zu MB)\n",
      n, powerLaw ? "powerlaw" : "er", noise * 100, seconds, start->Steps,
      start->Converged ? " (converged)" : "", 100.0 * right / n,
      static_cast<long long>(-start->Objective / 2),
      static_cast<long long>(std::accumulate(g.begin(), g.end(), std::int64_t{0}) / 2),
      usage.ru_maxrss / 1024, 2 * g.size() * sizeof(std::int64_t) >> 20);
  return 0;
}
