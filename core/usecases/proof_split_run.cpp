#include "usecases/proof_split_run.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bound/lower_bound.h"
#include "exact/proof_split.h"
#include "exact/search_then_prove.h"
#include "io/atomic_file.h"
#include "io/split_files.h"
#include "problem/placement.h"

namespace tolvane {
namespace {

using TSplitRun = TResult<TProofSplitReport, TCaseFault>;

std::string PartFileName(std::size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "part-%05zu.json", index);
  return name;
}

TSplitRun Refused(const TProofSplitRequest& request, const std::string& message) {
  return {TCaseFault::Problem, request.ProblemPath + ": split failed: " + message};
}

TResult<void, TCaseFault> Write(const std::filesystem::path& path, const std::string& text) {
  const TSaveResult saved = WriteFileAtomically(path, text);
  if (!saved)
    return {TCaseFault::Files, path.string() + ": cannot write: " + saved.Failure().Detail};
  return {};
}

}  // namespace

TSplitRun SplitProofIntoFiles(const TQapInstance& instance, const TProofSplitRequest& request,
                              TRunControl& run) {
  const TFixedPairs& fixed = request.Fixed;
  // Checked and formed once for the bound, the search and the split.
  const auto problem = CheckQapProblem(instance, fixed);
  if (!problem) return Refused(request, problem.Message());
  const auto root = QapObjectiveLowerBound(*problem);
  if (!root) return Refused(request, root.Message());
  const auto first = SearchBeforeProof(*problem, OrderPlacement(instance).Placement, *root,
                                       TSearchThenProveOptions{}.Seed, run);
  if (!first) return Refused(request, first.Message());
  const auto split = SplitQapProof(*problem, request.Depth, first->Objective);
  if (!split) return Refused(request, split.Message());

  std::error_code error;
  std::filesystem::create_directories(request.Folder, error);
  if (error) {
    return {TCaseFault::Files, request.Folder + ": cannot create the folder: " + error.message()};
  }
  TSplitManifest manifest;
  manifest.Checksum = QapChecksum(instance);
  manifest.Instance = instance;
  manifest.Size = instance.Size;
  manifest.Depth = request.Depth;
  manifest.Fixed = fixed;
  manifest.UpperObjective = first->Objective;
  manifest.Placement = first->Placement;
  manifest.RootBoundObjective = *root;
  manifest.Order = split->Order;
  manifest.Exchanged = split->Exchanged;
  const std::size_t count = split->Parts.size();
  for (std::size_t k = 0; k < count; ++k) {
    manifest.Parts.push_back(
        {PartFileName(k + 1), split->Parts[k].Fixed, split->Parts[k].BoundObjective});
  }
  for (const TProofPart& node : split->DroppedNodes)
    manifest.Dropped.push_back({node.Fixed, node.BoundObjective});
  manifest.Equivalent = split->EquivalentNodes;
  // Each part names the split it belongs to.
  const std::string identity = SplitIdentity(manifest);
  for (std::size_t k = 0; k < count; ++k) {
    TSubproblem part;
    part.Index = static_cast<int>(k + 1);
    part.Count = static_cast<int>(count);
    part.Split = identity;
    part.Instance = instance;
    part.Fixed = split->Parts[k].Fixed;
    part.UpperObjective = first->Objective;
    part.BoundObjective = split->Parts[k].BoundObjective;
    part.Placed = static_cast<int>(part.Fixed.size() - fixed.size());
    const auto written =
        Write(std::filesystem::path(request.Folder) / manifest.Parts[k].File, SubproblemText(part));
    if (!written) return written.Failure();
  }
  const auto manifestPath = std::filesystem::path(request.Folder) / "manifest.json";
  if (const auto written = Write(manifestPath, ManifestText(manifest)); !written) {
    return written.Failure();
  }
  TProofSplitReport report;
  report.Parts = count;
  report.Dropped = split->Dropped;
  report.Equivalent = split->Equivalent;
  report.UpperObjective = first->Objective;
  report.RootBoundObjective = *root;
  report.ManifestPath = manifestPath.string();
  return report;
}

}  // namespace tolvane
