// Runs the exact solver on one QAPLIB problem and prints one line of figures:
//   name n objective proven lower_bound nodes seconds
// (objective and lower_bound as whole QAP objectives, twice L). The start is the search's
// placement after --search seconds.
//
// Usage: qap_exact_run FILE [--seconds S] [--threads T] [--search S]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "io/problem_reader.h"
#include "exact/qap_exact.h"
#include "problem/qap_instance.h"
#include "search/qap_search.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: qap_exact_run FILE [--seconds S] [--threads T] [--search S]\n";
    return 2;
  }
  const std::string path = argv[1];
  tolvane::TQapExactOptions options;
  double searchSeconds = 0.5;
  for (int a = 2; a + 1 < argc; a += 2) {
    const std::string flag = argv[a];
    const double value = std::atof(argv[a + 1]);
    if (flag == "--seconds") {
      options.Seconds = value;
    } else if (flag == "--threads") {
      options.Threads = static_cast<int>(value);
    } else if (flag == "--search") {
      searchSeconds = value;
    } else {
      std::cerr << "qap_exact_run: unknown option " << flag << "\n";
      return 2;
    }
  }
  tolvane::TReadResult read = tolvane::ReadProblemFile(path);
  if (!read) {
    std::cerr << "qap_exact_run: " << read.Message() << "\n";
    return 1;
  }
  const tolvane::TQapInstance instance = std::move(read->Instance);
  std::vector<int> start(static_cast<std::size_t>(instance.Size));
  for (int i = 0; i < instance.Size; ++i) start[static_cast<std::size_t>(i)] = i;
  tolvane::TQapSearchOptions search;
  search.Seconds = searchSeconds;
  start = tolvane::ImproveQapPlacement(instance, start, search).Placement;
  try {
    const tolvane::TQapExactResult result = tolvane::SolveQapExact(instance, start, options);
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    std::printf("%s %d %.0f %s %.0f %llu %.2f\n", name.c_str(), instance.Size, 2 * result.Length,
                result.Proven ? "yes" : "no", 2 * result.LowerBound,
                static_cast<unsigned long long>(result.Nodes), result.Seconds);
  } catch (const std::exception& e) {
    std::cerr << "qap_exact_run: " << path << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
