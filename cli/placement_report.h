// What improve and solve print about one problem, in text or as one JSON object: one writer for
// both, every length from its exact objective.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli_output.h"
#include "problem/fixed_pairs.h"

namespace tolvane::cli {

struct TPlacementReport {
  int Size = 0;
  TFixedPairs Fixed;                              // --fix
  std::int64_t InitialObjective = 0;              // element i on position i
  std::int64_t OrderedObjective = 0;              // the ordering rule's placement, pins applied
  std::optional<std::int64_t> SearchedObjective;  // solve: the search's, before the proof
  std::vector<int> Placement;                     // the result: element i on Placement[i]
  std::int64_t FinalObjective = 0;
  std::int64_t BoundObjective = 0;  // twice the lower bound on L
  std::string BoundMethod = "glb";  // what gave it: "glb", "eigen", "proof", "entries", ...
  std::optional<bool> Proven;       // solve: the proof's verdict
  std::string NotProvenWhy;         // solve: "stopped", "time limit reached" or empty
  std::uint64_t Iterations = 0;
  std::optional<std::uint64_t> Nodes;  // solve
  double Seconds = 0;
  std::uint64_t Seed = 1;
  bool Searched = true;   // improve: false when the search had no time for one exchange
  std::string BoundNote;  // improve: why the bound is the entries' bound, or empty
};

void WriteReportText(std::ostream& out, const TPlacementReport& report);
TJson ReportJson(const TPlacementReport& report);

// The bound method's name in text ("Gilmore-Lawler") from its JSON name ("glb").
std::string BoundMethodText(const std::string& name);

// The pins as written to --fix ("1:3, 4:5") and as JSON pairs counted from 1 ([[1,3],[4,5]]).
std::string FixedPairsText(const TFixedPairs& fixed);
TJson FixedPairsJson(const TFixedPairs& fixed);

}  // namespace tolvane::cli
