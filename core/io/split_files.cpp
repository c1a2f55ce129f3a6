#include "io/split_files.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <limits>

#include "io/file_io.h"
#include "io/problem_reader.h"
#include "io/qaplib_text.h"

namespace tolvane {
namespace {

using TJson = nlohmann::ordered_json;

constexpr const char* kSubproblemFormat = "tolvane-subproblem";
constexpr const char* kManifestFormat = "tolvane-split";
constexpr const char* kResultFormat = "tolvane-subproblem-result";
constexpr const char* kCheckpointFormat = "tolvane-checkpoint";
constexpr std::size_t kMaxSplitFileBytes = std::size_t{64} << 20;

// A field that is missing or of the wrong kind: the whole file is refused.
struct TBadField {
  std::string What;
};

template <typename T>
T Field(const TJson& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end()) throw TBadField{std::string("no field \"") + key + "\""};
  if constexpr (std::is_same_v<T, bool>) {
    if (!found->is_boolean()) throw TBadField{std::string("\"") + key + "\" is not true or false"};
  } else if constexpr (std::is_integral_v<T>) {
    if (!found->is_number_integer()) {
      throw TBadField{std::string("\"") + key + "\" is not a whole number"};
    }
    const auto value = found->get<std::int64_t>();
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      throw TBadField{std::string("\"") + key + "\" is out of range"};
    }
    if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (!found->is_number_unsigned() &&
         value > static_cast<std::int64_t>(std::numeric_limits<T>::max()))) {
      throw TBadField{std::string("\"") + key + "\" is out of range"};
    }
    return static_cast<T>(found->is_number_unsigned()
                              ? static_cast<std::int64_t>(found->get<std::uint64_t>())
                              : value);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!found->is_number()) throw TBadField{std::string("\"") + key + "\" is not a number"};
  } else {
    if (!found->is_string()) throw TBadField{std::string("\"") + key + "\" is not text"};
  }
  return found->get<T>();
}

// Positions counted from 1 in the file, from 0 here; a permutation of size elements.
std::vector<int> PlacementField(const TJson& json, const char* key, int size) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_array()) {
    throw TBadField{std::string("no list \"") + key + "\""};
  }
  std::vector<int> placement;
  std::vector<char> seen(static_cast<std::size_t>(size), 0);
  for (const TJson& item : *found) {
    if (!item.is_number_integer() || item.get<std::int64_t>() < 1 ||
        item.get<std::int64_t>() > size) {
      throw TBadField{std::string("\"") + key + "\" holds a position outside 1 .. " +
                      std::to_string(size)};
    }
    const int position = static_cast<int>(item.get<std::int64_t>()) - 1;
    if (seen[static_cast<std::size_t>(position)]++) {
      throw TBadField{std::string("\"") + key + "\" uses a position twice"};
    }
    placement.push_back(position);
  }
  if (static_cast<int>(placement.size()) != size) {
    throw TBadField{std::string("\"") + key + "\" does not place every element"};
  }
  return placement;
}

TJson PlacementJson(const std::vector<int>& placement) {
  TJson list = TJson::array();
  for (const int position : placement) list.push_back(position + 1);
  return list;
}

TJson FixedJson(const TFixedPairs& fixed) {
  TJson list = TJson::array();
  for (const TFixedPair& pair : fixed) list.push_back({pair.Element + 1, pair.Position + 1});
  return list;
}

TFixedPairs FixedField(const TJson& json, int size) {
  const auto found = json.find("fixed");
  if (found == json.end() || !found->is_array()) throw TBadField{"no list \"fixed\""};
  TFixedPairs fixed;
  for (const TJson& pair : *found) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
        !pair[1].is_number_integer() || pair[0].get<std::int64_t>() < 1 ||
        pair[1].get<std::int64_t>() < 1 || pair[0].get<std::int64_t>() > size ||
        pair[1].get<std::int64_t>() > size) {
      throw TBadField{"\"fixed\" holds a pair that is not [element, position] within 1 .. " +
                      std::to_string(size)};
    }
    fixed.push_back({static_cast<int>(pair[0].get<std::int64_t>()) - 1,
                     static_cast<int>(pair[1].get<std::int64_t>()) - 1});
  }
  if (const auto checked = CheckFixedPairs(fixed, size); !checked) {
    throw TBadField{checked.Message()};
  }
  return fixed;
}

// The JSON object of a file of the given format, or the fault.
template <typename T>
TResult<TJson, TSplitFault> Open(std::string_view text, const std::string& name,
                                 const char* format) {
  TJson json = TJson::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    return {TSplitFault::Corrupt, name + ": not a complete JSON object (truncated or damaged)"};
  }
  const auto kind = json.find("format");
  if (kind == json.end() || !kind->is_string() || kind->get<std::string>() != format) {
    return {TSplitFault::OtherFormat, name + ": not a file of kind \"" + format + "\""};
  }
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_integer() ||
      version->get<std::int64_t>() != kSplitFormatVersion) {
    return {TSplitFault::OtherFormat,
            name + ": version " + (version == json.end() ? "none" : version->dump()) +
                ", this program reads version " + std::to_string(kSplitFormatVersion)};
  }
  return json;
}

}  // namespace

std::string QapChecksum(const TQapInstance& instance) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const auto mix = [&hash](std::int64_t value) {
    for (int k = 0; k < 8; ++k) {
      hash ^= static_cast<std::uint64_t>(value >> (8 * k)) & 0xff;
      hash *= 0x100000001b3ull;
    }
  };
  mix(instance.Size);
  for (const std::int64_t c : instance.Connections) mix(c);
  for (const std::int64_t d : instance.Distances) mix(d);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string CheckpointText(const TCheckpoint& checkpoint) {
  TJson json;
  json["format"] = kCheckpointFormat;
  json["version"] = kSplitFormatVersion;
  json["checksum"] = QapChecksum(checkpoint.Instance);
  json["fixed"] = FixedJson(checkpoint.Fixed);
  json["objective"] = checkpoint.Objective;
  json["placement"] = PlacementJson(checkpoint.Placement);
  json["bound_objective"] = checkpoint.BoundObjective;
  json["nodes"] = checkpoint.Nodes;
  json["seconds"] = checkpoint.Seconds;
  TJson open = TJson::array();
  for (const auto& node : checkpoint.Open) {
    open.push_back({{"fixed", FixedJson(node.Fixed)}, {"bound_objective", node.BoundObjective}});
  }
  json["open"] = open;
  json["problem"] = FormatQaplibText(checkpoint.Instance);
  return json.dump() + "\n";
}

TResult<TCheckpoint, TSplitFault> ParseCheckpoint(std::string_view text, const std::string& name) {
  auto json = Open<TCheckpoint>(text, name, kCheckpointFormat);
  if (!json) return json.Failure();
  try {
    TCheckpoint checkpoint;
    const auto problem = ReadProblemBytes(Field<std::string>(*json, "problem"), name);
    if (!problem) throw TBadField{"its problem: " + problem.Message()};
    checkpoint.Instance = problem->Instance;
    if (Field<std::string>(*json, "checksum") != QapChecksum(checkpoint.Instance)) {
      return {TSplitFault::Corrupt, name + ": the checksum does not match the problem it holds"};
    }
    const int n = checkpoint.Instance.Size;
    checkpoint.Fixed = FixedField(*json, n);
    checkpoint.Objective = Field<std::int64_t>(*json, "objective");
    checkpoint.Placement = PlacementField(*json, "placement", n);
    if (QapObjective(checkpoint.Instance, checkpoint.Placement) != checkpoint.Objective ||
        !KeepsFixedPairs(checkpoint.Placement, checkpoint.Fixed)) {
      throw TBadField{"the placement's length or pins do not match it"};
    }
    checkpoint.BoundObjective = Field<std::int64_t>(*json, "bound_objective");
    checkpoint.Nodes = Field<std::uint64_t>(*json, "nodes");
    checkpoint.Seconds = Field<double>(*json, "seconds");
    const auto open = json->find("open");
    if (open == json->end() || !open->is_array()) throw TBadField{"no list \"open\""};
    for (const TJson& node : *open) {
      if (!node.is_object()) throw TBadField{"\"open\" holds something other than a subtree"};
      checkpoint.Open.push_back(
          {FixedField(node, n), Field<std::int64_t>(node, "bound_objective")});
    }
    return checkpoint;
  } catch (const TBadField& bad) {
    return {TSplitFault::Corrupt, name + ": " + bad.What};
  }
}

std::string SubproblemText(const TSubproblem& part) {
  TJson json;
  json["format"] = kSubproblemFormat;
  json["version"] = kSplitFormatVersion;
  json["checksum"] = QapChecksum(part.Instance);
  json["index"] = part.Index;
  json["count"] = part.Count;
  json["fixed"] = FixedJson(part.Fixed);
  json["upper_objective"] = part.UpperObjective;
  json["bound_objective"] = part.BoundObjective;
  json["placed"] = part.Placed;
  json["problem"] = FormatQaplibText(part.Instance);
  return json.dump(1) + "\n";
}

std::string ManifestText(const TSplitManifest& manifest) {
  TJson json;
  json["format"] = kManifestFormat;
  json["version"] = kSplitFormatVersion;
  json["checksum"] = manifest.Checksum;
  json["n"] = manifest.Size;
  json["depth"] = manifest.Depth;
  json["fixed"] = FixedJson(manifest.Fixed);
  json["upper_objective"] = manifest.UpperObjective;
  json["placement"] = PlacementJson(manifest.Placement);
  json["root_bound_objective"] = manifest.RootBoundObjective;
  TJson parts = TJson::array();
  for (const auto& part : manifest.Parts) {
    parts.push_back({{"file", part.File}, {"bound_objective", part.BoundObjective}});
  }
  json["parts"] = parts;
  return json.dump(1) + "\n";
}

std::string SubproblemResultLine(const TSubproblemResult& result) {
  TJson json;
  json["format"] = kResultFormat;
  json["version"] = kSplitFormatVersion;
  json["checksum"] = result.Checksum;
  json["index"] = result.Index;
  json["count"] = result.Count;
  json["upper_objective"] = result.UpperObjective;
  json["complete"] = result.Complete;
  json["bound_objective"] = result.BoundObjective;
  if (result.Objective) {
    json["objective"] = *result.Objective;
    json["placement"] = PlacementJson(result.Placement);
  }
  json["nodes"] = result.Nodes;
  json["seconds"] = result.Seconds;
  return json.dump();
}

TResult<TSubproblem, TSplitFault> ParseSubproblem(std::string_view text, const std::string& name) {
  auto json = Open<TSubproblem>(text, name, kSubproblemFormat);
  if (!json) return json.Failure();
  try {
    TSubproblem part;
    const auto problem = ReadProblemBytes(Field<std::string>(*json, "problem"), name);
    if (!problem) throw TBadField{"its problem: " + problem.Message()};
    part.Instance = problem->Instance;
    if (Field<std::string>(*json, "checksum") != QapChecksum(part.Instance)) {
      return {TSplitFault::Corrupt, name + ": the checksum does not match the problem it holds"};
    }
    part.Count = Field<int>(*json, "count");
    part.Index = Field<int>(*json, "index");
    if (part.Count < 1 || part.Index < 1 || part.Index > part.Count) {
      throw TBadField{"part " + std::to_string(part.Index) + " of " + std::to_string(part.Count)};
    }
    part.Fixed = FixedField(*json, part.Instance.Size);
    part.UpperObjective = Field<std::int64_t>(*json, "upper_objective");
    part.BoundObjective = Field<std::int64_t>(*json, "bound_objective");
    // Files written before the split said how many it placed: none, as they were proved.
    if (json->contains("placed")) {
      part.Placed = Field<int>(*json, "placed");
      if (part.Placed < 0 || part.Placed > static_cast<int>(part.Fixed.size())) {
        throw TBadField{"\"placed\" is outside 0 .. " + std::to_string(part.Fixed.size())};
      }
    }
    return part;
  } catch (const TBadField& bad) {
    return {TSplitFault::Corrupt, name + ": " + bad.What};
  }
}

TResult<TSplitManifest, TSplitFault> ParseManifest(std::string_view text, const std::string& name) {
  auto json = Open<TSplitManifest>(text, name, kManifestFormat);
  if (!json) return json.Failure();
  try {
    TSplitManifest manifest;
    manifest.Checksum = Field<std::string>(*json, "checksum");
    manifest.Size = Field<int>(*json, "n");
    if (manifest.Size < 1) throw TBadField{"\"n\" is below 1"};
    manifest.Depth = Field<int>(*json, "depth");
    manifest.Fixed = FixedField(*json, manifest.Size);
    manifest.UpperObjective = Field<std::int64_t>(*json, "upper_objective");
    manifest.Placement = PlacementField(*json, "placement", manifest.Size);
    manifest.RootBoundObjective = Field<std::int64_t>(*json, "root_bound_objective");
    const auto parts = json->find("parts");
    if (parts == json->end() || !parts->is_array()) throw TBadField{"no list \"parts\""};
    for (const TJson& part : *parts) {
      if (!part.is_object()) throw TBadField{"\"parts\" holds something other than a part"};
      manifest.Parts.push_back(
          {Field<std::string>(part, "file"), Field<std::int64_t>(part, "bound_objective")});
    }
    return manifest;
  } catch (const TBadField& bad) {
    return {TSplitFault::Corrupt, name + ": " + bad.What};
  }
}

TResult<TSubproblemResult, TSplitFault> ParseSubproblemResult(std::string_view text,
                                                              const std::string& name) {
  auto json = Open<TSubproblemResult>(text, name, kResultFormat);
  if (!json) return json.Failure();
  try {
    TSubproblemResult result;
    result.Checksum = Field<std::string>(*json, "checksum");
    result.Count = Field<int>(*json, "count");
    result.Index = Field<int>(*json, "index");
    if (result.Count < 1 || result.Index < 1 || result.Index > result.Count) {
      throw TBadField{"part " + std::to_string(result.Index) + " of " +
                      std::to_string(result.Count)};
    }
    result.UpperObjective = Field<std::int64_t>(*json, "upper_objective");
    result.Complete = Field<bool>(*json, "complete");
    result.BoundObjective = Field<std::int64_t>(*json, "bound_objective");
    if (json->contains("objective")) {
      result.Objective = Field<std::int64_t>(*json, "objective");
      const auto placement = json->find("placement");
      if (placement == json->end() || !placement->is_array()) {
        throw TBadField{"an objective without its placement"};
      }
      result.Placement = PlacementField(*json, "placement", static_cast<int>(placement->size()));
    }
    result.Nodes = Field<std::uint64_t>(*json, "nodes");
    result.Seconds = Field<double>(*json, "seconds");
    return result;
  } catch (const TBadField& bad) {
    return {TSplitFault::Corrupt, name + ": " + bad.What};
  }
}

TResult<std::string, TSplitFault> ReadSplitFile(const std::filesystem::path& path) {
  file_io::TFileDescriptor file;
  if (const int error = file_io::OpenForReading(path, file)) {
    return {TSplitFault::Unreadable,
            path.string() + ": cannot open: " + file_io::FailureText(error)};
  }
  std::string bytes;
  if (const int error = file_io::ReadMore(file.get(), bytes, kMaxSplitFileBytes + 1)) {
    return {TSplitFault::Unreadable,
            path.string() + ": cannot read: " + file_io::FailureText(error)};
  }
  if (bytes.size() > kMaxSplitFileBytes) {
    return {TSplitFault::Unreadable, path.string() + ": larger than 64 MiB"};
  }
  return bytes;
}

}  // namespace tolvane
