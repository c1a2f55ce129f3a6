#include "usecases/proof_merge.h"

#include <filesystem>
#include <string_view>
#include <utility>

#include "bound/lower_bound.h"
#include "exact/proof_split.h"

namespace tolvane {
namespace {

struct TNamedResult {
  TSubproblemResult Result;
  std::string Name;
};

struct TInputs {
  std::optional<TSplitManifest> Manifest;
  std::string ManifestPath;
  std::vector<TNamedResult> Results;
};

constexpr std::string_view kResultStart = "{\"format\":\"tolvane-subproblem-result\"";

// Reads one file: a manifest, or result lines (blank lines skipped). An error text or "".
std::string ReadInto(TInputs& inputs, const std::string& path) {
  const auto text = ReadSplitFile(path);
  if (!text) return text.Message();
  const std::string_view all(*text);
  const std::size_t first = all.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return path + " is empty: no result and no manifest";
  if (all.substr(first, kResultStart.size()) != kResultStart) {
    auto manifest = ParseManifest(all, path);
    if (!manifest) return manifest.Message();
    if (inputs.Manifest) return path + ": a second manifest (" + inputs.ManifestPath + " is one)";
    inputs.Manifest = std::move(*manifest);
    inputs.ManifestPath = path;
    return "";
  }
  std::size_t start = 0;
  for (int number = 1; start < all.size(); ++number) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    std::string name = path + ":" + std::to_string(number);
    auto result = ParseSubproblemResult(line, name);
    if (!result) return result.Message();
    inputs.Results.push_back({std::move(*result), std::move(name)});
  }
  return "";
}

// The split the manifest describes, made again from its problem: every part's and dropped
// node's bound and the root's bound recomputed, and the nodes left out as equivalent found
// again. An error or "".
std::string VerifyFault(const TSplitManifest& manifest, const std::string& path) {
  const auto problem = CheckQapProblem(manifest.Instance, manifest.Fixed);
  if (!problem) return path + ": the split cannot be made again: " + problem.Message();
  const auto split = SplitQapProof(*problem, manifest.Depth, manifest.UpperObjective);
  if (!split) return path + ": the split cannot be made again: " + split.Message();
  const std::string differs = path + ": the split made again from its problem differs: ";
  if (split->Order != manifest.Order || split->Exchanged != manifest.Exchanged) {
    return differs + "another order of levels";
  }
  // The nodes made again against those the manifest states: pins and bound, one by one.
  const auto nodesDiffer = [](const auto& made, const auto& stated, const std::string& what,
                              const std::string& plural) -> std::string {
    if (made.size() != stated.size()) {
      return std::to_string(made.size()) + " " + plural + ", not " + std::to_string(stated.size());
    }
    for (std::size_t k = 0; k < made.size(); ++k) {
      if (made[k].Fixed != stated[k].Fixed || made[k].BoundObjective != stated[k].BoundObjective)
        return what + " " + std::to_string(k + 1);
    }
    return "";
  };
  if (const std::string fault = nodesDiffer(split->Parts, manifest.Parts, "part", "parts");
      !fault.empty())
    return differs + fault;
  if (const std::string fault =
          nodesDiffer(split->DroppedNodes, manifest.Dropped, "dropped node", "dropped nodes");
      !fault.empty())
    return differs + fault;
  if (split->EquivalentNodes != manifest.Equivalent) return differs + "the equivalent nodes";
  const auto root = QapObjectiveLowerBound(*problem);
  if (!root) return path + ": the root's bound cannot be made again: " + root.Message();
  if (manifest.RootBoundObjective > *root) return differs + "a root bound above the one made now";
  return "";
}

}  // namespace

TResult<TProofMergeReport, TProofMergeFault> MergeProofParts(const TProofMergeRequest& request) {
  const auto refuse = [](std::string message) -> TResult<TProofMergeReport, TProofMergeFault> {
    return {TProofMergeFault::BadInput, std::move(message)};
  };
  TInputs inputs;
  for (const std::string& path : request.Files) {
    if (std::string error = ReadInto(inputs, path); !error.empty()) return refuse(error);
  }
  if (inputs.Results.empty() && !inputs.Manifest) {
    return refuse("no result and no manifest in " +
                  (request.Files.size() == 1 ? request.Files[0] : "the files given"));
  }
  if ((request.NeedsManifest || request.Verify) && !inputs.Manifest) {
    return {TProofMergeFault::NoManifest, "the split's manifest is not among the files"};
  }
  if (request.Verify) {
    if (std::string fault = VerifyFault(*inputs.Manifest, inputs.ManifestPath); !fault.empty())
      return refuse(fault);
  }
  TProofMerge merge(inputs.Manifest);
  for (const TNamedResult& named : inputs.Results) {
    if (const auto added = merge.Add(named.Result, named.Name); !added) {
      return refuse(added.Message());
    }
  }
  TProofMergeReport report;
  report.Verdict = merge.Verdict();
  // An optimum rests on the manifest's dropped nodes and root bound too: made again before it
  // is claimed.
  if (report.Verdict.Proven && !request.Verify) {
    if (std::string fault = VerifyFault(*inputs.Manifest, inputs.ManifestPath); !fault.empty())
      return refuse(fault);
  }
  if (inputs.Manifest) {
    report.ManifestPath = inputs.ManifestPath;
    const std::filesystem::path folder = std::filesystem::path(inputs.ManifestPath).parent_path();
    for (const int index : report.Verdict.Missing) {
      report.MissingFiles.push_back(
          (folder / inputs.Manifest->Parts[static_cast<std::size_t>(index - 1)].File).string());
    }
  }
  return report;
}

}  // namespace tolvane
