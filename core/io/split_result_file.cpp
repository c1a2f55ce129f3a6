// The one-line result of a part of a split proof, and merge, which joins the results.
#include <algorithm>
#include <limits>

#include "io/split_files.h"
#include "io/split_sealed_json.h"

namespace tolvane {
namespace {

using split_json::TFieldReader;
using split_json::TJson;

constexpr const char* kResultFormat = "tolvane-subproblem-result";

}  // namespace

std::string SubproblemResultLine(const TSubproblemResult& result) {
  TJson json = split_json::Heading(kResultFormat, result.Checksum);
  split_json::PutPart(json, result.Split, result.Index, result.Count, result.Fixed,
                      result.UpperObjective);
  json["part_bound_objective"] = result.PartBoundObjective;
  json["complete"] = result.Complete;
  json["bound_objective"] = result.BoundObjective;
  if (result.Objective) {
    json["objective"] = *result.Objective;
    json["placement"] = split_json::PlacementJson(result.Placement);
  }
  json["nodes"] = result.Nodes;
  json["seconds"] = result.Seconds;
  return SealedText(json.dump());
}

TResult<TSubproblemResult, TSplitFault> ParseSubproblemResult(std::string_view text,
                                                              const std::string& name) {
  auto json = split_json::OpenSealed(text, name, kResultFormat);
  if (!json) return json.Failure();
  TFieldReader read;
  TSubproblemResult result;
  read.GetHex(*json, "checksum", result.Checksum);
  read.GetHex(*json, "split", result.Split);
  read.GetPartOf(*json, result.Index, result.Count);
  if (!read.Ok()) return read.Failure(name);
  read.GetFixed(*json, std::numeric_limits<std::int16_t>::max(), result.Fixed);
  read.Get(*json, "upper_objective", result.UpperObjective);
  read.Get(*json, "part_bound_objective", result.PartBoundObjective);
  read.Get(*json, "complete", result.Complete);
  read.Get(*json, "bound_objective", result.BoundObjective);
  if (!read.Ok()) return read.Failure(name);
  if (json->contains("objective")) {
    std::int64_t objective = 0;
    read.Get(*json, "objective", objective);
    result.Objective = objective;
    const auto placement = json->find("placement");
    if (placement == json->end() || !placement->is_array()) {
      read.Fail("an objective without its placement");
    } else {
      read.GetPlacement(*json, "placement", static_cast<int>(placement->size()), result.Placement);
      if (read.Ok() && !KeepsFixedPairs(result.Placement, result.Fixed)) {
        read.Fail("the placement does not keep the part's pins");
      }
    }
  } else if (json->contains("placement")) {
    read.Fail("a placement without its objective");
  }
  read.Get(*json, "nodes", result.Nodes);
  read.Get(*json, "seconds", result.Seconds);
  if (!read.Ok()) return read.Failure(name);
  return result;
}

namespace {

std::string Length(std::int64_t objective) {
  // Twice L, as the files keep it: L itself, with ".5" for an odd objective.
  std::string text = std::to_string(objective / 2);
  if (objective % 2 != 0) text = (objective < 0 && objective / 2 == 0 ? "-" : "") + text + ".5";
  return text;
}

}  // namespace

TResult<void, TSplitFault> TProofMerge::Add(const TSubproblemResult& result,
                                            const std::string& name) {
  const auto refuse = [&](const std::string& why) -> TResult<void, TSplitFault> {
    return {TSplitFault::OtherProblem, name + ": " + why};
  };
  if (checksum_.empty()) {
    checksum_ = manifest_ ? manifest_->Checksum : result.Checksum;
    split_ = manifest_ ? SplitIdentity(*manifest_) : result.Split;
    count_ = manifest_ ? static_cast<int>(manifest_->Parts.size()) : result.Count;
    parts_.resize(static_cast<std::size_t>(count_));
  }
  if (result.Checksum != checksum_)
    return refuse("made from another problem than the files before it");
  if (result.Split != split_) {
    return refuse(manifest_ ? "from another split of the problem than the manifest"
                            : "from another split of the problem than the files before it");
  }
  if (result.Count != count_) {
    return refuse("from a split into " + std::to_string(result.Count) + " parts, not " +
                  std::to_string(count_));
  }
  auto& state = parts_[static_cast<std::size_t>(result.Index - 1)];
  if (manifest_) {
    const auto& part = manifest_->Parts[static_cast<std::size_t>(result.Index - 1)];
    if (result.Fixed != part.Fixed) {
      return refuse("its pins are not those of part " + std::to_string(result.Index));
    }
    // A part proved from a higher bound than the split's stops at the first placement below
    // it, having searched nothing.
    if (result.PartBoundObjective != part.BoundObjective) {
      return refuse("proved from another bound than part " + std::to_string(result.Index) +
                    "'s in the manifest");
    }
    if (result.UpperObjective > manifest_->UpperObjective) {
      return refuse("searched below L " + Length(result.UpperObjective) +
                    ", above the split's best placement");
    }
    if (result.Objective) {
      if (static_cast<int>(result.Placement.size()) != manifest_->Size) {
        return refuse("its placement has " + std::to_string(result.Placement.size()) +
                      " elements, the problem " + std::to_string(manifest_->Size));
      }
      if (QapObjective(manifest_->Instance, result.Placement) != *result.Objective) {
        return refuse("its placement's length is not the stated one");
      }
    }
  } else if (state && state->Fixed != result.Fixed) {
    return refuse("its pins are not those of part " + std::to_string(result.Index) +
                  " in the files before it");
  }
  ++results_;
  if (result.Objective && (!objective_ || *result.Objective < *objective_)) {
    objective_ = result.Objective;
    placement_ = result.Placement;
  }
  // A complete part holds no placement below its cut-off but the one it found; an open one
  // none below its bound.
  const bool found = result.Objective && *result.Objective < result.UpperObjective;
  const std::int64_t lower = !result.Complete ? result.BoundObjective
                             : found          ? *result.Objective
                                              : result.UpperObjective;
  if (!state) {
    state = TPartState{result.Complete, lower, result.UpperObjective, result.Fixed};
  } else if (result.Complete && (!state->Complete || lower > state->Lower)) {
    *state = TPartState{true, lower, result.UpperObjective, result.Fixed};
  } else if (!state->Complete) {
    state->Lower = std::max(state->Lower, lower);
  }
  return {};
}

TMergeVerdict TProofMerge::Verdict() const {
  TMergeVerdict verdict;
  const int count = manifest_ ? static_cast<int>(manifest_->Parts.size()) : count_;
  verdict.Parts = count;
  if (manifest_) {
    verdict.Objective = manifest_->UpperObjective;
    verdict.Placement = manifest_->Placement;
  }
  if (objective_ && (!verdict.Objective || *objective_ < *verdict.Objective)) {
    verdict.Objective = objective_;
    verdict.Placement = placement_;
  }
  // The bound: the least over every part (its results' best bound, else the split's), the
  // dropped nodes and the best placement.
  bool known = true;
  std::optional<std::int64_t> least = verdict.Objective;
  const TPartState* lowPart = nullptr;  // a done part whose cut-off keeps the bound down
  int lowIndex = 0;
  for (int index = 1; index <= count; ++index) {
    const std::size_t at = static_cast<std::size_t>(index - 1);
    const TPartState* state = at < parts_.size() && parts_[at] ? &*parts_[at] : nullptr;
    if (!state || !state->Complete) verdict.Missing.push_back(index);
    std::optional<std::int64_t> lower;
    if (manifest_) lower = manifest_->Parts[at].BoundObjective;
    if (state) lower = lower ? std::max(*lower, state->Lower) : state->Lower;
    if (!lower) {
      known = false;
      continue;
    }
    if (state && state->Complete && verdict.Objective && *lower < *verdict.Objective && !lowPart) {
      lowPart = state;
      lowIndex = index;
    }
    least = least ? std::min(*least, *lower) : *lower;
  }
  if (manifest_) {
    for (const auto& node : manifest_->Dropped) least = std::min(*least, node.BoundObjective);
    least = std::max(*least, std::min(*verdict.Objective, manifest_->RootBoundObjective));
  }
  if (known) verdict.BoundObjective = least;
  if (!manifest_) {
    verdict.Why = "the manifest is needed to check that the parts cover the problem";
  } else if (!verdict.Missing.empty()) {
    verdict.Why =
        std::to_string(verdict.Missing.size()) + " of " + std::to_string(count) + " parts not done";
  } else if (*verdict.BoundObjective < *verdict.Objective) {
    verdict.Why = lowPart
                      ? "part " + std::to_string(lowIndex) +
                            " looked only for placements shorter than L " + Length(lowPart->Cutoff)
                      : "the bound lies below the best placement";
  } else {
    verdict.Proven = true;
  }
  return verdict;
}

}  // namespace tolvane
