// The files of a proof in parts and a checkpoint, valid ones changed field by field (a number
// moved or replaced, a flag flipped, a list item dropped, repeated or swapped, a field taken
// out), with their checksum left as it was or made again: merge never claims an optimum that
// is not the true one, a change under the old checksum is always refused, and an accepted
// checkpoint agrees with itself.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "io/split_files.h"
#include "problem/fixed_pairs.h"

namespace tolvane::fuzz {
namespace {

using TJson = nlohmann::ordered_json;

// n = 5, element 0 pinned on position 4; level one places element 1 on each free position.
// The split's best is a placement above the optimum, so that some part finds a shorter one;
// a part whose whole subtree lies at or above the best is dropped with its least objective
// as its bound. Each part's result is found by trying every placement.
struct TFixture {
  TSplitManifest Manifest;
  std::vector<std::string> Results;
  std::string ManifestText;
  std::string CheckpointText;
  std::int64_t Truth = 0;
};

std::int64_t LeastKeeping(const TQapInstance& instance, const TFixedPairs& pins,
                          std::vector<int>* best) {
  std::vector<int> p(static_cast<std::size_t>(instance.Size));
  for (int i = 0; i < instance.Size; ++i) p[static_cast<std::size_t>(i)] = i;
  std::optional<std::int64_t> least;
  do {
    if (!KeepsFixedPairs(p, pins)) continue;
    const std::int64_t objective = QapObjective(instance, p);
    if (!least || objective < *least) {
      least = objective;
      if (best) *best = p;
    }
  } while (std::next_permutation(p.begin(), p.end()));
  return *least;
}

TFixture MakeFixture() {
  TFixture fixture;
  TSplitManifest& manifest = fixture.Manifest;
  TQapInstance instance{5, {}, {}};
  std::uint32_t state = 12345;
  for (auto* matrix : {&instance.Connections, &instance.Distances}) {
    matrix->assign(25, 0);
    for (int i = 0; i < 5; ++i) {
      for (int j = i + 1; j < 5; ++j) {
        state = state * 1103515245u + 12345u;
        (*matrix)[static_cast<std::size_t>(i * 5 + j)] =
            (*matrix)[static_cast<std::size_t>(j * 5 + i)] = (state >> 16) % 10;
      }
    }
  }
  manifest.Instance = instance;
  manifest.Checksum = QapChecksum(instance);
  manifest.Size = 5;
  manifest.Depth = 1;
  manifest.Fixed = {{0, 4}};
  manifest.Order = {1};
  fixture.Truth = LeastKeeping(instance, manifest.Fixed, nullptr);
  // The best placement: the highest of the subtrees' least ones.
  std::vector<std::int64_t> least(4);
  std::vector<std::vector<int>> placements(4);
  for (int position = 0; position < 4; ++position) {
    least[static_cast<std::size_t>(position)] = LeastKeeping(
        instance, {{0, 4}, {1, position}}, &placements[static_cast<std::size_t>(position)]);
  }
  const auto highest = std::max_element(least.begin(), least.end()) - least.begin();
  manifest.Placement = placements[static_cast<std::size_t>(highest)];
  manifest.UpperObjective = least[static_cast<std::size_t>(highest)];
  manifest.RootBoundObjective = fixture.Truth - 3;
  for (int position = 0; position < 4; ++position) {
    const TFixedPairs fixed{{0, 4}, {1, position}};
    if (position == highest) {
      manifest.Dropped.push_back({fixed, least[static_cast<std::size_t>(position)]});
    } else {
      manifest.Parts.push_back({"part", fixed, fixture.Truth - 1});
    }
  }
  for (std::size_t k = 0; k < manifest.Parts.size(); ++k) {
    TSubproblemResult result;
    result.Checksum = manifest.Checksum;
    result.Split = SplitIdentity(manifest);
    result.Index = static_cast<int>(k + 1);
    result.Count = static_cast<int>(manifest.Parts.size());
    result.Fixed = manifest.Parts[k].Fixed;
    result.UpperObjective = manifest.UpperObjective;
    result.PartBoundObjective = manifest.Parts[k].BoundObjective;
    result.Complete = true;
    std::vector<int> placement;
    const std::int64_t objective = LeastKeeping(instance, result.Fixed, &placement);
    result.BoundObjective = std::min(objective, manifest.UpperObjective);
    if (objective < manifest.UpperObjective) {
      result.Objective = objective;
      result.Placement = placement;
    }
    fixture.Results.push_back(SubproblemResultLine(result));
  }
  fixture.ManifestText = ManifestText(manifest);
  TCheckpoint checkpoint;
  checkpoint.Instance = instance;
  checkpoint.Fixed = manifest.Fixed;
  checkpoint.Placement = manifest.Placement;
  checkpoint.Objective = manifest.UpperObjective;
  checkpoint.BoundObjective = fixture.Truth - 1;
  for (const auto& part : manifest.Parts)
    checkpoint.Open.push_back({part.Fixed, fixture.Truth - 1});
  fixture.CheckpointText = CheckpointText(checkpoint);
  return fixture;
}

class TBytes {
 public:
  TBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  std::int64_t Wide() {
    std::uint64_t value = 0;
    for (int k = 0; k < 8; ++k) value = value << 8 | Next();
    return static_cast<std::int64_t>(value);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Every value of the JSON but the object itself, by its pointer.
void Collect(const TJson& json, const TJson::json_pointer& at,
             std::vector<TJson::json_pointer>& all) {
  if (json.is_object()) {
    for (const auto& [key, value] : json.items()) {
      if (key == "digest" || key == "format") continue;
      all.push_back(at / key);
      Collect(value, at / key, all);
    }
  } else if (json.is_array()) {
    for (std::size_t k = 0; k < json.size(); ++k) {
      all.push_back(at / k);
      Collect(json[k], at / k, all);
    }
  }
}

void Mutate(TJson& json, TBytes& bytes) {
  std::vector<TJson::json_pointer> all;
  Collect(json, TJson::json_pointer(), all);
  if (all.empty()) return;
  const TJson::json_pointer at = all[bytes.Next() % all.size()];
  TJson& value = json[at];
  TJson& parent = json[at.parent_pointer()];
  switch (bytes.Next() % 7) {
    case 0:
      if (value.is_number_integer())
        value = value.get<std::int64_t>() + static_cast<std::int8_t>(bytes.Next());
      break;
    case 1:
      if (value.is_number()) value = bytes.Wide();
      break;
    case 2:
      if (value.is_boolean()) value = !value.get<bool>();
      break;
    case 3:  // taken out
      if (parent.is_array()) {
        parent.erase(std::stoul(at.back()));
      } else if (parent.is_object()) {
        parent.erase(at.back());
      }
      break;
    case 4:  // repeated
      if (parent.is_array()) parent.push_back(TJson(value));
      break;
    case 5:  // swapped with another item of its list
      if (parent.is_array() && !parent.empty()) {
        std::swap(value, parent[bytes.Next() % parent.size()]);
      }
      break;
    default:  // a list emptied, a text shortened
      if (value.is_array()) value = TJson::array();
      if (value.is_string() && !value.get<std::string>().empty()) {
        std::string text = value.get<std::string>();
        text.erase(bytes.Next() % text.size(), 1);
        value = text;
      }
      break;
  }
}

// The file written again after the changes: with a checksum made for it, or with the one it had.
std::string Written(const TJson& json, const std::string& original, bool indented, bool reseal) {
  TJson body = json;
  body.erase("digest");
  const std::string text = SealedText(
      indented ? body.dump(1) + "\n" : body.dump() + (original.back() == '\n' ? "\n" : ""));
  if (reseal) return text;
  const std::size_t was = original.rfind("\"digest\"");
  const std::size_t now = text.rfind("\"digest\"");
  return text.substr(0, now) + original.substr(was);
}

}  // namespace
}  // namespace tolvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvane;
  using namespace tolvane::fuzz;
  static const TFixture fixture = MakeFixture();
  TBytes bytes(data, size);
  const bool reseal = bytes.Next() & 1;

  // Up to four changes, each to a file of its choice: 0 the manifest, 1 the checkpoint, then
  // the result lines.
  std::vector<std::string> originals{fixture.ManifestText, fixture.CheckpointText};
  originals.insert(originals.end(), fixture.Results.begin(), fixture.Results.end());
  std::vector<TJson> files;
  files.reserve(originals.size());
  for (const auto& text : originals) files.push_back(TJson::parse(text));
  std::vector<char> changed(files.size(), 0);
  for (int change = bytes.Next() % 4 + 1; change > 0 && !bytes.Empty(); --change) {
    const std::size_t file = bytes.Next() % files.size();
    Mutate(files[file], bytes);
    changed[file] = 1;
  }
  std::vector<std::string> texts = originals;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (changed[k]) texts[k] = Written(files[k], originals[k], k == 0, reseal);
  }

  const auto manifest = ParseManifest(texts[0], "manifest");
  const auto checkpoint = ParseCheckpoint(texts[1], "checkpoint");
  std::vector<TSubproblemResult> results;
  bool refused = !manifest;
  for (std::size_t k = 2; k < texts.size(); ++k) {
    const auto result = ParseSubproblemResult(texts[k], "result");
    if (!result) {
      refused = true;
    } else {
      FUZZ_CHECK(reseal || texts[k] == originals[k],
                 "a changed result line kept its checksum:\n" + texts[k]);
      results.push_back(*result);
    }
  }
  FUZZ_CHECK(!manifest || reseal || texts[0] == originals[0],
             "a changed manifest kept its checksum:\n" + texts[0]);
  FUZZ_CHECK(!checkpoint || reseal || texts[1] == originals[1],
             "a changed checkpoint kept its checksum:\n" + texts[1]);

  if (checkpoint) {
    FUZZ_CHECK(QapObjective(checkpoint->Instance, checkpoint->Placement) == checkpoint->Objective &&
                   KeepsFixedPairs(checkpoint->Placement, checkpoint->Fixed),
               "an accepted checkpoint's placement has another length");
    FUZZ_CHECK(checkpoint->BoundObjective <= checkpoint->Objective,
               "an accepted checkpoint's bound lies above its placement");
    FUZZ_CHECK(!checkpoint->Open.empty() || checkpoint->BoundObjective == checkpoint->Objective,
               "an accepted checkpoint with nothing open is not proven");
  }
  if (refused) return 0;
  TProofMerge merge(*manifest);
  for (const auto& result : results) {
    if (!merge.Add(result, "result")) return 0;
  }
  // What a part's proof says of its own subtree is taken on trust: an accepted result that
  // claims its part done and hides a shorter placement than it reports is not merge's to find.
  bool trueClaims = true;
  for (const auto& result : results) {
    if (!result.Complete) continue;
    const std::int64_t least = LeastKeeping(fixture.Manifest.Instance, result.Fixed, nullptr);
    const bool found = result.Objective && *result.Objective < result.UpperObjective;
    trueClaims =
        trueClaims && (found ? *result.Objective == least : least >= result.UpperObjective);
  }
  const TMergeVerdict verdict = merge.Verdict();
  FUZZ_CHECK(!trueClaims || !verdict.Proven || verdict.Objective == fixture.Truth,
             "merge proves " + std::to_string(*verdict.Objective) + ", the optimum is " +
                 std::to_string(fixture.Truth) + "\n" + texts[0]);
  // A part's result is trusted for its own bound; with the results as made, the bound holds.
  const bool resultsAsMade = std::find(changed.begin() + 2, changed.end(), 1) == changed.end();
  FUZZ_CHECK(!trueClaims || !resultsAsMade ||
                 verdict.BoundObjective.value_or(fixture.Truth) <= fixture.Truth,
             "merge bounds above the optimum");
  return 0;
}
