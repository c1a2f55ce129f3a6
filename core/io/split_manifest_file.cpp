// The manifest of a split proof: the problem, the best placement before the split and the
// split's tree, whose parts, dropped and equivalent nodes must cover every placement.
#include <functional>
#include <map>

#include "io/qaplib_text.h"
#include "io/split_files.h"
#include "io/split_sealed_json.h"

namespace tolvane {
namespace {

using split_json::FixedJson;
using split_json::NodeJson;
using split_json::TFieldReader;
using split_json::TJson;

constexpr const char* kManifestFormat = "tolvane-split";

// The pairs of a node of the split's tree other than the pins, as the path from the root: the
// free coordinate of each level in turn. Empty when they do not follow the order.
std::optional<std::vector<int>> TreePath(const TSplitManifest& manifest, const TFixedPairs& node) {
  const int n = manifest.Size;
  std::vector<int> byLevelItem(static_cast<std::size_t>(n), -1);  // Order's item -> other side
  std::vector<char> pinned(static_cast<std::size_t>(n), 0);
  for (const TFixedPair& pin : manifest.Fixed) pinned[static_cast<std::size_t>(pin.Element)] = 1;
  std::size_t placed = 0;
  for (const TFixedPair& pair : node) {
    if (pinned[static_cast<std::size_t>(pair.Element)]) continue;
    const int item = manifest.Exchanged ? pair.Position : pair.Element;
    const int other = manifest.Exchanged ? pair.Element : pair.Position;
    if (byLevelItem[static_cast<std::size_t>(item)] >= 0) return std::nullopt;
    byLevelItem[static_cast<std::size_t>(item)] = other;
    ++placed;
  }
  // Each node keeps the pins.
  if (!split_json::KeepsAll(node, manifest.Fixed)) return std::nullopt;
  if (placed > manifest.Order.size()) return std::nullopt;
  std::vector<int> path;
  for (std::size_t level = 0; level < placed; ++level) {
    const int other = byLevelItem[static_cast<std::size_t>(manifest.Order[level])];
    if (other < 0) return std::nullopt;
    path.push_back(other);
  }
  return path;
}

// Checks that parts, dropped and equivalent nodes are the leaves of one tree that holds every
// placement keeping the pins: every node is a leaf or has all its children. An error or "".
std::string CoverageFault(const TSplitManifest& manifest) {
  const int n = manifest.Size;
  std::map<std::vector<int>, std::string> leaves;  // path -> what it is, for messages
  const auto add = [&](const TFixedPairs& fixed, const std::string& what) -> std::string {
    const auto path = TreePath(manifest, fixed);
    if (!path) return what + " is not a node of the split's tree";
    if (!leaves.emplace(*path, what).second) return what + " stands twice in the split's tree";
    return "";
  };
  for (std::size_t k = 0; k < manifest.Parts.size(); ++k) {
    const std::string what = "part " + std::to_string(k + 1);
    if (const auto path = TreePath(manifest, manifest.Parts[k].Fixed);
        path && path->size() != manifest.Order.size()) {
      return what + " is not at the split's depth";
    }
    if (auto fault = add(manifest.Parts[k].Fixed, what); !fault.empty()) return fault;
  }
  for (std::size_t k = 0; k < manifest.Dropped.size(); ++k) {
    if (auto fault = add(manifest.Dropped[k].Fixed, "dropped node " + std::to_string(k + 1));
        !fault.empty())
      return fault;
  }
  for (std::size_t k = 0; k < manifest.Equivalent.size(); ++k) {
    const std::string what = "equivalent node " + std::to_string(k + 1);
    if (const auto path = TreePath(manifest, manifest.Equivalent[k]); path && path->empty()) {
      return what + " is the root";
    }
    if (auto fault = add(manifest.Equivalent[k], what); !fault.empty()) return fault;
  }
  // The free coordinates of each level: positions (elements when exchanged) not pinned.
  std::vector<char> pinnedOther(static_cast<std::size_t>(n), 0);
  for (const TFixedPair& pin : manifest.Fixed) {
    pinnedOther[static_cast<std::size_t>(manifest.Exchanged ? pin.Element : pin.Position)] = 1;
  }
  std::size_t reached = 0;
  std::vector<int> path;
  std::vector<char> used = pinnedOther;
  std::string fault;
  const std::function<bool()> visit = [&]() -> bool {
    if (leaves.count(path)) {
      ++reached;
      return true;
    }
    if (path.size() == manifest.Order.size()) {
      fault = "the split's tree leaves a node uncovered";
      return false;
    }
    for (int other = 0; other < n; ++other) {
      if (used[static_cast<std::size_t>(other)]) continue;
      used[static_cast<std::size_t>(other)] = 1;
      path.push_back(other);
      const bool covered = visit();
      path.pop_back();
      used[static_cast<std::size_t>(other)] = 0;
      if (!covered) return false;
    }
    return true;
  };
  if (!visit()) return fault;
  if (reached != leaves.size()) return "a node of the split lies below another";
  return "";
}

// The tree's order of items ("order", counted from 1): each within 1 .. n, once, none pinned,
// at most depth of them.
void GetOrder(TFieldReader& read, const TJson& json, TSplitManifest& manifest) {
  if (!read.Ok()) return;
  const int n = manifest.Size;
  const auto order = json.find("order");
  if (order == json.end() || !order->is_array()) return read.Fail("no list \"order\"");
  std::vector<char> inOrder(static_cast<std::size_t>(n), 0);
  for (const auto& pin : manifest.Fixed) {
    inOrder[static_cast<std::size_t>(manifest.Exchanged ? pin.Position : pin.Element)] = 1;
  }
  for (const TJson& item : *order) {
    if (!item.is_number_integer() || item.get<std::int64_t>() < 1 || item.get<std::int64_t>() > n ||
        inOrder[item.get<std::size_t>() - 1]++) {
      return read.Fail("\"order\" holds an item twice, a pinned one or one outside 1 .. " +
                       std::to_string(n));
    }
    manifest.Order.push_back(item.get<int>() - 1);
  }
  if (static_cast<int>(manifest.Order.size()) > manifest.Depth) {
    read.Fail("\"order\" is longer than the depth");
  }
}

// The lists of parts, dropped and equivalent nodes.
void GetNodes(TFieldReader& read, const TJson& json, TSplitManifest& manifest) {
  const int n = manifest.Size;
  if (const TJson* parts = read.GetObjects(json, "parts")) {
    for (const TJson& item : *parts) {
      TSplitManifest::TPart part;
      read.Get(item, "file", part.File);
      read.GetFixed(item, n, part.Fixed);
      read.Get(item, "bound_objective", part.BoundObjective);
      if (!read.Ok()) return;
      manifest.Parts.push_back(std::move(part));
    }
  }
  if (const TJson* dropped = read.GetObjects(json, "dropped")) {
    for (const TJson& item : *dropped) {
      TSplitManifest::TDropped node;
      read.GetFixed(item, n, node.Fixed);
      read.Get(item, "bound_objective", node.BoundObjective);
      if (!read.Ok()) return;
      manifest.Dropped.push_back(std::move(node));
      if (manifest.Dropped.back().BoundObjective < manifest.UpperObjective) {
        return read.Fail("dropped node " + std::to_string(manifest.Dropped.size()) +
                         "'s bound lies below the best placement's objective");
      }
    }
  }
  if (const TJson* equivalent = read.GetObjects(json, "equivalent")) {
    for (const TJson& item : *equivalent) {
      TFixedPairs fixed;
      read.GetFixed(item, n, fixed);
      if (!read.Ok()) return;
      manifest.Equivalent.push_back(std::move(fixed));
    }
  }
}

}  // namespace

std::string SplitIdentity(const TSplitManifest& manifest) {
  TJson json;
  json["checksum"] = manifest.Checksum;
  json["depth"] = manifest.Depth;
  json["fixed"] = FixedJson(manifest.Fixed);
  json["upper_objective"] = manifest.UpperObjective;
  json["root_bound_objective"] = manifest.RootBoundObjective;
  json["exchanged"] = manifest.Exchanged;
  json["order"] = manifest.Order;
  TJson parts = TJson::array();
  for (const auto& part : manifest.Parts)
    parts.push_back(NodeJson(part.Fixed, part.BoundObjective));
  json["parts"] = parts;
  return split_json::Hex(split_json::Fnv(json.dump()));
}

std::string ManifestText(const TSplitManifest& manifest) {
  TJson json = split_json::Heading(kManifestFormat, manifest.Checksum);
  json["split"] = SplitIdentity(manifest);
  json["n"] = manifest.Size;
  json["depth"] = manifest.Depth;
  json["fixed"] = FixedJson(manifest.Fixed);
  json["upper_objective"] = manifest.UpperObjective;
  json["placement"] = split_json::PlacementJson(manifest.Placement);
  json["root_bound_objective"] = manifest.RootBoundObjective;
  json["exchanged"] = manifest.Exchanged;
  TJson order = TJson::array();
  for (const int item : manifest.Order) order.push_back(item + 1);
  json["order"] = order;
  TJson parts = TJson::array();
  for (const auto& part : manifest.Parts) {
    parts.push_back({{"file", part.File},
                     {"fixed", FixedJson(part.Fixed)},
                     {"bound_objective", part.BoundObjective}});
  }
  json["parts"] = parts;
  TJson dropped = TJson::array();
  for (const auto& node : manifest.Dropped)
    dropped.push_back(NodeJson(node.Fixed, node.BoundObjective));
  json["dropped"] = dropped;
  TJson equivalent = TJson::array();
  for (const auto& node : manifest.Equivalent) equivalent.push_back({{"fixed", FixedJson(node)}});
  json["equivalent"] = equivalent;
  json["problem"] = FormatQaplibText(manifest.Instance);
  return SealedText(json.dump(1) + "\n");
}

TResult<TSplitManifest, TSplitFault> ParseManifest(std::string_view text, const std::string& name) {
  auto json = split_json::OpenSealed(text, name, kManifestFormat);
  if (!json) return json.Failure();
  TFieldReader read;
  TSplitManifest manifest;
  read.GetProblem(*json, name, manifest.Instance);
  read.Get(*json, "checksum", manifest.Checksum);
  read.Get(*json, "n", manifest.Size);
  if (!read.Ok()) return read.Failure(name);
  const int n = manifest.Size;
  if (n != manifest.Instance.Size) read.Fail("\"n\" is not the size of its problem");
  read.Get(*json, "depth", manifest.Depth);
  if (read.Ok() && manifest.Depth < 0) read.Fail("\"depth\" is below 0");
  read.GetFixed(*json, n, manifest.Fixed);
  read.Get(*json, "upper_objective", manifest.UpperObjective);
  read.GetPlacement(*json, "placement", n, manifest.Placement);
  if (!read.Ok()) return read.Failure(name);
  if (QapObjective(manifest.Instance, manifest.Placement) != manifest.UpperObjective ||
      !KeepsFixedPairs(manifest.Placement, manifest.Fixed)) {
    read.Fail("the placement's length or pins do not match it");
  }
  read.Get(*json, "root_bound_objective", manifest.RootBoundObjective);
  read.Get(*json, "exchanged", manifest.Exchanged);
  GetOrder(read, *json, manifest);
  GetNodes(read, *json, manifest);
  std::string split;
  read.GetHex(*json, "split", split);
  if (!read.Ok()) return read.Failure(name);
  if (split != SplitIdentity(manifest)) {
    read.Fail("\"split\" is not the identity of the split it describes");
  } else if (const std::string fault = CoverageFault(manifest); !fault.empty()) {
    read.Fail(fault);
  }
  if (!read.Ok()) return read.Failure(name);
  return manifest;
}

}  // namespace tolvane
