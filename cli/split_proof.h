// A proof in parts: `solve --split` writes the parts and a manifest, `solve --subproblem` proves
// one part and prints its one-line result, `merge` joins the results (merge_command.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"

namespace tolvane::cli {

// Searches for a good placement (kSearchIterationsPerElement exchanges per element, keeping the
// pins), then writes the parts of depth depth below it as DIR/part-NNNNN.json and the manifest
// DIR/manifest.json, each atomically. The exit status.
int RunSplit(const TQapInstance& instance, const std::string& path, const TFixedPairs& fixed,
             int depth, const std::string& folder, bool json, std::ostream& out, std::ostream& err);

struct TPartRange {
  int First = 1;  // counted from 1
  int Last = 1;   // inclusive; past the last part means up to it
};

struct TSubproblemRun {
  // Part files, or one manifest: its parts in Range, or all of them.
  std::vector<std::string> Files;
  std::optional<TPartRange> Range;  // --parts
  std::string Output;               // --output: the result lines go there, written atomically
  std::string Checkpoint;           // --checkpoint: the running part's proof, saved as it goes
  double Every = 60;                // --every: seconds between saves
  std::optional<std::int64_t> UpperObjective;  // --upper-bound, twice L
  std::optional<double> Seconds;               // for the whole call
  std::optional<int> Threads;
  bool Quiet = false;
};

// Proves the parts one after the other below the split's best (or --upper-bound when lower)
// and prints a result line for each, or writes the lines to Output after each part (so a task
// killed later keeps the parts it finished). Parts whose complete result Output already holds
// are not run again: a resubmitted task goes on where it stopped. With Checkpoint, the part
// that runs is saved there every Every seconds and when it stops, a rerun goes on with that
// part from the file, and the file is removed once the part is complete. Ctrl+C, SIGTERM or
// the time limit give the stopped part's result so far (not complete) and leave the rest
// unrun. The exit status: 0 when every part of the call is complete.
int RunSubproblems(const TSubproblemRun& run, std::ostream& out, std::ostream& err);

}  // namespace tolvane::cli
