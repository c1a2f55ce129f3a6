// A long proof that survives: `solve --checkpoint FILE [--every S]` saves the best placement,
// the global bound and the open subtrees at each interval, on Ctrl+C and on SIGTERM (each save
// atomic); `solve --resume FILE` goes on from such a file.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"

namespace tolvane::cli {

struct TLongProof {
  std::string Checkpoint;  // the file saved to
  double Every = 60;       // seconds between saves
  std::optional<double> Seconds;
  std::optional<int> Threads;
  bool Quiet = false;
  bool Json = false;
  bool Force = false;  // an existing Checkpoint is replaced: the proof starts again
};

// From the start: the short search of solve, then the proof, saved as it goes. An existing
// proof.Checkpoint of the same problem and pins is gone on from (said on err); any other
// existing file is refused and left as it is, unless proof.Force.
int RunCheckpointedProof(const TQapInstance& instance, const TFixedPairs& fixed,
                         const TLongProof& proof, std::ostream& out, std::ostream& err);

// From a checkpoint file (saving to proof.Checkpoint).
int RunResumedProof(const std::string& file, const TLongProof& proof, std::ostream& out,
                    std::ostream& err);

}  // namespace tolvane::cli
