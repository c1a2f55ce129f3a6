// The checkpoint of a long proof: the problem, the best placement, the bound and the subtrees
// still open, from which a later run goes on.
#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "io/qaplib_text.h"
#include "io/split_files.h"
#include "io/split_sealed_json.h"

namespace tolvane {
namespace {

using split_json::TFieldReader;
using split_json::TJson;

constexpr const char* kCheckpointFormat = "tolvane-checkpoint";

// A proof can go on from the checkpoint: its fields agree with each other. An error or "".
std::string CheckpointFault(const TCheckpoint& checkpoint) {
  if (QapObjective(checkpoint.Instance, checkpoint.Placement) != checkpoint.Objective ||
      !KeepsFixedPairs(checkpoint.Placement, checkpoint.Fixed)) {
    return "the placement's length or pins do not match it";
  }
  if (checkpoint.BoundObjective > checkpoint.Objective) {
    return "its bound lies above its best placement's objective";
  }
  if (checkpoint.Open.empty() && checkpoint.BoundObjective < checkpoint.Objective) {
    return "no subtree is open, yet its bound lies below its best placement's objective";
  }
  std::set<std::vector<std::pair<int, int>>> seen;
  for (std::size_t k = 0; k < checkpoint.Open.size(); ++k) {
    const auto& node = checkpoint.Open[k];
    const std::string what = "open subtree " + std::to_string(k + 1);
    if (!split_json::KeepsAll(node.Fixed, checkpoint.Fixed))
      return what + " does not keep the pins";
    std::vector<std::pair<int, int>> pairs;  // in the order of their elements
    for (const TFixedPair& pair : node.Fixed) pairs.emplace_back(pair.Element, pair.Position);
    std::sort(pairs.begin(), pairs.end());
    if (!seen.insert(std::move(pairs)).second) return what + " is open twice";
  }
  return "";
}

}  // namespace

std::string CheckpointText(const TCheckpoint& checkpoint) {
  TJson json = split_json::Heading(kCheckpointFormat, QapChecksum(checkpoint.Instance));
  json["fixed"] = split_json::FixedJson(checkpoint.Fixed);
  json["objective"] = checkpoint.Objective;
  json["placement"] = split_json::PlacementJson(checkpoint.Placement);
  json["bound_objective"] = checkpoint.BoundObjective;
  if (checkpoint.UpperObjective) json["upper_objective"] = *checkpoint.UpperObjective;
  json["nodes"] = checkpoint.Nodes;
  json["seconds"] = checkpoint.Seconds;
  TJson open = TJson::array();
  for (const auto& node : checkpoint.Open)
    open.push_back(split_json::NodeJson(node.Fixed, node.BoundObjective));
  json["open"] = open;
  json["problem"] = FormatQaplibText(checkpoint.Instance);
  return SealedText(json.dump() + "\n");
}

TResult<TCheckpoint, TSplitFault> ParseCheckpoint(std::string_view text, const std::string& name) {
  TCheckpoint checkpoint;
  // The open subtrees, taken as they are parsed; the size is not known yet, so positions are
  // checked against it once the problem is read.
  TFieldReader nodes;
  const auto takeNode = [&](TJson& node) {
    if (!nodes.Ok()) return;
    TCheckpoint::TNode open;
    nodes.GetFixed(node, std::numeric_limits<std::int16_t>::max(), open.Fixed);
    nodes.Get(node, "bound_objective", open.BoundObjective);
    if (nodes.Ok()) checkpoint.Open.push_back(std::move(open));
  };
  auto json = split_json::OpenSealed(text, name, kCheckpointFormat, takeNode);
  if (!json) return json.Failure();
  TFieldReader read;
  if (!nodes.Ok()) read.Fail("\"open\": " + nodes.Fault());
  read.GetProblem(*json, name, checkpoint.Instance);
  const int n = checkpoint.Instance.Size;
  read.GetFixed(*json, n, checkpoint.Fixed);
  read.Get(*json, "objective", checkpoint.Objective);
  read.GetPlacement(*json, "placement", n, checkpoint.Placement);
  read.Get(*json, "bound_objective", checkpoint.BoundObjective);
  if (read.Ok() && json->contains("upper_objective")) {
    std::int64_t upper = 0;
    read.Get(*json, "upper_objective", upper);
    checkpoint.UpperObjective = upper;
  }
  read.Get(*json, "nodes", checkpoint.Nodes);
  read.Get(*json, "seconds", checkpoint.Seconds);
  if (!read.Ok()) return read.Failure(name);
  const auto open = json->find("open");
  if (open == json->end() || !open->is_array() || !open->empty()) {
    read.Fail("no list \"open\" of subtrees");
    return read.Failure(name);
  }
  for (const auto& node : checkpoint.Open) {
    if (const auto checked = CheckFixedPairs(node.Fixed, n); !checked) {
      read.Fail("\"open\": " + checked.Message());
      return read.Failure(name);
    }
  }
  if (const std::string fault = CheckpointFault(checkpoint); !fault.empty()) {
    read.Fail(fault);
    return read.Failure(name);
  }
  return checkpoint;
}

}  // namespace tolvane
