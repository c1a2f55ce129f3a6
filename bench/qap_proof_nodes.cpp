// Proves each QAPLIB problem given on one thread from a fixed start and prints one line each:
//   name n objective nodes seconds nodes_per_second
// The start is the same every run (5000 exchanges per element of the seeded search from the
// identity placement) and nothing beside the proof can end it early, so the node counts of two
// builds of the same solver rule are equal: a restructuring that changes one changed the rule.
//
// Usage: qap_proof_nodes FILE...
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "exact/qap_exact.h"
#include "io/problem_reader.h"
#include "run/run_control.h"
#include "search/qap_search.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: qap_proof_nodes FILE...\n";
    return 2;
  }
  for (int a = 1; a < argc; ++a) {
    const std::string path = argv[a];
    tolvane::TReadResult read = tolvane::ReadProblemFile(path);
    if (!read) {
      std::cerr << "qap_proof_nodes: " << read.Message() << "\n";
      return 1;
    }
    const tolvane::TQapInstance& instance = read->Instance;
    std::vector<int> start(static_cast<std::size_t>(instance.Size));
    std::iota(start.begin(), start.end(), 0);
    tolvane::TQapSearchOptions search;
    search.Iterations = 5000 * static_cast<std::uint64_t>(instance.Size);
    search.Threads = 1;
    tolvane::TRunControl searchRun;
    const auto searched = tolvane::ImproveQapPlacement(instance, start, search, searchRun);
    if (!searched) {
      std::cerr << "qap_proof_nodes: " << path << ": " << searched.Message() << "\n";
      return 1;
    }
    tolvane::TQapExactOptions options;
    options.Threads = 1;
    tolvane::TRunControl run;
    const auto result = tolvane::SolveQapExact(instance, searched->Placement, options, run);
    if (!result) {
      std::cerr << "qap_proof_nodes: " << path << ": " << result.Message() << "\n";
      return 1;
    }
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    const double seconds = result->Seconds;
    std::printf("%s %d %lld %llu %.2f %.0f\n", name.c_str(), instance.Size,
                static_cast<long long>(result->Objective),
                static_cast<unsigned long long>(result->Nodes), seconds,
                seconds > 0 ? static_cast<double>(result->Nodes) / seconds : 0.0);
    std::fflush(stdout);
  }
  return 0;
}
