// The proof's open nodes once its workers are joined: the subtrees a checkpoint saves, and the
// least bound over them for the result of a proof that ended early.
#pragma once

#include <cstdint>
#include <vector>

#include "exact/proof_node_pool.h"
#include "exact/proof_tuning.h"
#include "exact/qap_exact.h"
#include "problem/qap_work_form.h"

namespace tolvane::proof {

// The nodes left in the shared pool and on the workers' stacks.
struct TOpenNodes {
  const TNodePool& Pool;
  const std::vector<TNodeStack>& Stacks;
  int Size = 0;  // cells a node
};

// Every open node that may hold a placement below best (form units), as a subtree to go on
// from.
std::vector<TQapOpenNode> OpenSubtrees(const TOpenNodes& open, const TQapWorkForm& form,
                                       std::int64_t best);

// The open nodes carry their parents' figures; their own bounds are often higher. Evaluated
// from the least up, while one of them may still hold the least bound (and for at most
// tuning.CloseOpenNodesMilliseconds, so that a stop stays prompt); returns the least bound over
// them (kNoBound when there are none).
std::int64_t CloseOpenNodes(const TOpenNodes& open, const TQapWorkForm& form,
                            const TQapProofTuning& tuning);

}  // namespace tolvane::proof
