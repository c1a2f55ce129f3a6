// Estimates the size of a proof's search tree before running it, by Knuth's random probes
// (D. E. Knuth, "Estimating the efficiency of backtrack programs", Mathematics of Computation
// 29, 1975), as the planners of the nug30 proof did (Anstreicher, Brixius, Goux & Linderoth,
// Mathematical Programming 91, 2002). A probe walks from the root: at each level it places the
// next heaviest element on every free position, keeps the children whose Gilmore-Lawler node
// bound lies below the objective given, and goes on into one of them at random; the product of
// the children counts along the way, summed over the levels, is an unbiased estimate of the
// number of nodes of that tree. It ignores the symmetry and the dual ascent of the real solver,
// so it errs high. With the node rate of this machine it gives CPU hours and the machines a
// one-day run needs.
//
// Usage: qap_tree_estimate FILE OBJECTIVE [--seconds S] [--seed K]
//   OBJECTIVE  the incumbent's objective, twice L (QAPLIB's .sln value, say)
//   --seconds  time for probes (default 30), then --seconds / 3 for the node rate
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bound/qap_node_bound.h"
#include "exact/qap_exact.h"
#include "io/problem_reader.h"
#include "problem/qap_work_form.h"
#include "run/run_control.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace tolvane;

template <class T>
std::optional<T> Parse(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

double Since(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// The elements heaviest first (the order the split places them in too).
std::vector<int> HeaviestFirst(const TQapWorkForm& form) {
  const auto n = static_cast<std::size_t>(form.Size);
  std::vector<std::pair<std::int64_t, int>> weight;
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t sum = 0;
    for (std::size_t j = 0; j < n; ++j) sum += std::llabs(form.A[i * n + j]);
    weight.emplace_back(-sum, static_cast<int>(i));
  }
  std::stable_sort(weight.begin(), weight.end());
  std::vector<int> order;
  for (const auto& [w, i] : weight) order.push_back(i);
  return order;
}

// One probe: the estimate of the number of nodes.
double Probe(const TQapWorkForm& form, TQapNodeBound& bounder, const std::vector<int>& order,
             std::int64_t cutoff, std::mt19937_64& random, std::uint64_t& evaluated) {
  const int n = form.Size;
  std::vector<std::int16_t> positionOf(static_cast<std::size_t>(n), -1);
  std::vector<char> taken(static_cast<std::size_t>(n), 0);
  double product = 1, total = 1;
  for (int level = 0; level + 1 < n; ++level) {
    const int element = order[static_cast<std::size_t>(level)];
    std::vector<int> kept;
    for (int position = 0; position < n; ++position) {
      if (taken[static_cast<std::size_t>(position)]) continue;
      positionOf[static_cast<std::size_t>(element)] = static_cast<std::int16_t>(position);
      ++evaluated;
      if (bounder.Evaluate(positionOf.data()) < cutoff) kept.push_back(position);
    }
    if (kept.empty()) break;
    product *= static_cast<double>(kept.size());
    total += product;
    const int chosen = kept[std::uniform_int_distribution<std::size_t>(0, kept.size() - 1)(random)];
    positionOf[static_cast<std::size_t>(element)] = static_cast<std::int16_t>(chosen);
    taken[static_cast<std::size_t>(chosen)] = 1;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (argc - 3) % 2 != 0) {
    std::cerr << "usage: qap_tree_estimate FILE OBJECTIVE [--seconds S] [--seed K]\n";
    return 2;
  }
  const auto objective = Parse<std::int64_t>(argv[2]);
  double seconds = 30;
  std::uint64_t seed = 1;
  for (int k = 3; k + 1 < argc; k += 2) {
    const std::string option = argv[k];
    if (option == "--seconds" && Parse<double>(argv[k + 1])) {
      seconds = *Parse<double>(argv[k + 1]);
    } else if (option == "--seed" && Parse<std::uint64_t>(argv[k + 1])) {
      seed = *Parse<std::uint64_t>(argv[k + 1]);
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
  const auto form = MakeQapWorkForm(read->Instance);
  if (!form) {
    std::cerr << "qap_tree_estimate: " << form.Message() << "\n";
    return 1;
  }
  TQapNodeBound bounder(*form);
  const std::vector<int> order = HeaviestFirst(*form);
  std::mt19937_64 random(seed);
  // Nodes at or above the objective are dropped: the tree that proves the objective optimal.
  const std::int64_t cutoff = form->FormValue(*objective);
  double sum = 0, sumSquares = 0;
  std::uint64_t probes = 0, evaluated = 0;
  const auto began = TClock::now();
  while (Since(began) < seconds) {
    const double estimate = Probe(*form, bounder, order, cutoff, random, evaluated);
    sum += estimate;
    sumSquares += estimate * estimate;
    ++probes;
  }
  const double mean = sum / static_cast<double>(probes);
  const double spread =
      std::sqrt(std::max(0.0, sumSquares / static_cast<double>(probes) - mean * mean));
  const double error = spread / std::sqrt(static_cast<double>(probes));

  // The node rate of the real solver on this problem with one thread (a run that does not end).
  TRunControl run(seconds / 3);
  TQapExactOptions options;
  options.Threads = 1;
  options.UpperObjective = *objective;
  std::vector<int> start(static_cast<std::size_t>(form->Size));
  for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<int>(i);
  const auto proof = SolveQapExact(read->Instance, start, options, run);
  const double rate =
      proof && proof->Seconds > 0 ? static_cast<double>(proof->Nodes) / proof->Seconds : 0;

  const double cpuHours = rate > 0 ? mean / rate / 3600 : 0;
  std::printf("problem %s n %d objective %lld\n", argv[1], form->Size,
              static_cast<long long>(*objective));
  std::printf("probes %llu (%llu node bounds) in %.0f s\n", static_cast<unsigned long long>(probes),
              static_cast<unsigned long long>(evaluated), seconds);
  std::printf("estimated nodes %.3g (standard error %.2g)\n", mean, error);
  std::printf("solver node rate, one thread %.0f nodes/s\n", rate);
  std::printf("CPU hours %.3g; cores for a one-day run %.3g\n", cpuHours, cpuHours / 24);
  return 0;
}
