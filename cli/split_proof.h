// A proof in parts: `solve --split` writes the parts and a manifest, `solve --subproblem` proves
// one part and prints its one-line result, `merge` joins the results (merge_command.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"

namespace tolvane::cli {

// Searches for a good placement (kSearchIterationsPerElement exchanges per element, keeping the
// pins), then writes the parts of depth depth below it as DIR/part-NNNNN.json and the manifest
// DIR/manifest.json, each atomically. The exit status.
int RunSplit(const TQapInstance& instance, const std::string& path, const TFixedPairs& fixed,
             int depth, const std::string& folder, bool json, std::ostream& out, std::ostream& err);

struct TSubproblemRun {
  std::string File;
  std::optional<std::int64_t> UpperObjective;  // --upper-bound, twice L
  std::optional<double> Seconds;
  std::optional<int> Threads;
  bool Quiet = false;
};

// Proves one part below the split's best (or --upper-bound when lower) and prints its result
// line; Ctrl+C or the time limit print the result so far (not complete). The exit status.
int RunSubproblem(const TSubproblemRun& run, std::ostream& out, std::ostream& err);

}  // namespace tolvane::cli
