// Runs a short search and then the proof (SearchThenProve) on one QAPLIB problem from the
// identity placement and prints one line of figures:
//   name n objective proven lower_bound nodes seconds
// (objective and lower_bound as exact whole objectives, twice L; seconds the whole run's),
// and on standard error how well the proof's estimates of its time left held.
//
// Usage: qap_exact_run FILE [--seconds S] [--threads T]
//   --seconds S  time limit, above 0 (default: until the proof is complete)
//   --threads T  the proof's threads, 1 .. 256, or 0 for every usable core (the default)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_args.h"
#include "exact/search_then_prove.h"
#include "io/problem_reader.h"
#include "run/run_control.h"

namespace {

constexpr const char* kUsage = "usage: qap_exact_run FILE [--seconds S] [--threads T]\n";

using tolvane::bench::Parse;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc - 2) % 2 != 0) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string path = argv[1];
  double seconds = tolvane::TRunControl::kNoLimit;
  tolvane::TSearchThenProveOptions options;
  for (int a = 2; a + 1 < argc; a += 2) {
    const std::string_view flag = argv[a];
    const std::string_view text = argv[a + 1];
    if (flag == "--seconds") {
      const auto value = Parse<double>(text);
      if (!value || !std::isfinite(*value) || *value <= 0) {
        std::cerr << "qap_exact_run: --seconds takes a number of seconds above 0, not '" << text
                  << "'\n";
        return 2;
      }
      seconds = *value;
    } else if (flag == "--threads") {
      const auto value = Parse<int>(text);
      if (!value || *value < 0 || *value > tolvane::kMaxThreads) {
        std::cerr << "qap_exact_run: --threads takes a whole number from 0 to "
                  << tolvane::kMaxThreads << ", not '" << text << "'\n";
        return 2;
      }
      if (*value > 0) options.Threads = *value;
    } else {
      std::cerr << "qap_exact_run: unknown option " << flag << "\n" << kUsage;
      return 2;
    }
  }
  tolvane::TReadResult read = tolvane::ReadProblemFile(path);
  if (!read) {
    std::cerr << "qap_exact_run: " << read.Message() << "\n";
    return 1;
  }
  const tolvane::TQapInstance& instance = read->Instance;
  std::vector<int> start(static_cast<std::size_t>(instance.Size));
  std::iota(start.begin(), start.end(), 0);
  // The proof's estimates of its time left, to judge them against the time it really took.
  std::vector<std::pair<double, double>> estimates;  // (seconds, seconds left by the estimate)
  tolvane::TRunControl run(seconds, [&](const tolvane::TRunProgress& progress) {
    if (progress.RemainingSeconds)
      estimates.emplace_back(progress.Seconds, *progress.RemainingSeconds);
  });
  const auto result = tolvane::SearchThenProve(instance, start, options, run);
  if (!result) {
    std::cerr << "qap_exact_run: " << path << ": " << result.Message() << "\n";
    return 1;
  }
  std::string name = path.substr(path.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  std::printf("%s %d %lld %s %lld %llu %.2f\n", name.c_str(), instance.Size,
              static_cast<long long>(result->Objective), result->Proven ? "yes" : "no",
              static_cast<long long>(result->BoundObjective),
              static_cast<unsigned long long>(result->Nodes), result->Seconds);
  // On standard error, for a proof that ended by itself: the estimate of the time left at 10,
  // 25 and 50 % of the run against the time that was really left.
  if (result->Proven) {
    for (const double share : {0.1, 0.25, 0.5}) {
      const double at = share * result->Seconds;
      const auto first = std::find_if(estimates.begin(), estimates.end(),
                                      [&](const auto& estimate) { return estimate.first >= at; });
      if (first == estimates.end()) continue;
      std::fprintf(stderr, "at %.1f s (%.0f %%): estimated %.1f s left, really %.1f s\n",
                   first->first, 100 * share, first->second, result->Seconds - first->first);
    }
  }
  return 0;
}
