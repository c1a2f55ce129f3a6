#include "split_proof.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bound/lower_bound.h"
#include "cli_output.h"
#include "exact/proof_split.h"
#include "exact/qap_exact.h"
#include "exact/search_then_prove.h"
#include "io/atomic_file.h"
#include "io/split_files.h"
#include "problem/placement.h"
#include "run/run_control.h"
#include "search_terminal.h"

namespace tolvane::cli {
namespace {

std::string PartFileName(std::size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "part-%05zu.json", index);
  return name;
}

int FileError(std::ostream& err, const std::string& message) {
  err << "tolvane-cli: " << message << "\n";
  return kExitBadInput;
}

int WriteOrFail(const std::filesystem::path& path, const std::string& text, std::ostream& err) {
  const TSaveResult saved = WriteFileAtomically(path, text);
  if (!saved) return InputError(err, path, "cannot write: " + saved.Failure().Detail);
  return kExitOk;
}

}  // namespace

int RunSplit(const TQapInstance& instance, const std::string& path, const TFixedPairs& fixed,
             int depth, const std::string& folder, bool json, std::ostream& out,
             std::ostream& err) {
  const auto root = QapObjectiveLowerBound(instance, fixed);
  if (!root) return InputError(err, path, "split failed: " + root.Message());
  TRunControl run;
  const auto first = SearchBeforeProof(instance, OrderPlacement(instance).Placement, fixed, *root,
                                       TSearchThenProveOptions{}.Seed, run);
  if (!first) return InputError(err, path, "split failed: " + first.Message());
  const auto split = SplitQapProof(instance, fixed, depth, first->Objective);
  if (!split) return InputError(err, path, "split failed: " + split.Message());

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return InputError(err, folder, "cannot create the folder: " + error.message());
  TSplitManifest manifest;
  manifest.Checksum = QapChecksum(instance);
  manifest.Size = instance.Size;
  manifest.Depth = depth;
  manifest.Fixed = fixed;
  manifest.UpperObjective = first->Objective;
  manifest.Placement = first->Placement;
  manifest.RootBoundObjective = *root;
  const std::size_t count = split->Parts.size();
  for (std::size_t k = 0; k < count; ++k) {
    TSubproblem part;
    part.Index = static_cast<int>(k + 1);
    part.Count = static_cast<int>(count);
    part.Instance = instance;
    part.Fixed = split->Parts[k].Fixed;
    part.UpperObjective = first->Objective;
    part.BoundObjective = split->Parts[k].BoundObjective;
    const std::string name = PartFileName(k + 1);
    if (const int status =
            WriteOrFail(std::filesystem::path(folder) / name, SubproblemText(part), err)) {
      return status;
    }
    manifest.Parts.push_back({name, part.BoundObjective});
  }
  const auto manifestPath = std::filesystem::path(folder) / "manifest.json";
  if (const int status = WriteOrFail(manifestPath, ManifestText(manifest), err)) return status;

  if (json) {
    TJson line;
    line["parts"] = count;
    line["dropped"] = split->Dropped;
    line["equivalent"] = split->Equivalent;
    line["l_best"] = ExactLengthJson(first->Objective);
    line["lower_bound"] = ExactLengthJson(*root);
    line["manifest"] = manifestPath.string();
    WriteJson(out, line);
  } else {
    out << "Parts: " << count << " (" << split->Dropped << " dropped by their bound, "
        << split->Equivalent << " left out as mirror images of others)\n";
    out << "L best: " << ExactLengthNumber(first->Objective) << "\n";
    out << "Lower bound: " << ExactLengthNumber(*root) << "\n";
    out << "Manifest: " << manifestPath.string() << "\n";
  }
  return kExitOk;
}

int RunSubproblem(const TSubproblemRun& given, std::ostream& out, std::ostream& err) {
  // The readers' messages name the file already.
  const auto text = ReadSplitFile(given.File);
  if (!text) return FileError(err, text.Message());
  const auto part = ParseSubproblem(*text, given.File);
  if (!part) return FileError(err, part.Message());
  std::int64_t upper = part->UpperObjective;
  if (given.UpperObjective) upper = std::min(upper, *given.UpperObjective);

  TStatusLine status(err, !given.Quiet && IsTerminal(err), TStatusLimits{given.Seconds, {}});
  TRunControl run(given.Seconds.value_or(TRunControl::kNoLimit),
                  [&status, &run](const TRunProgress& progress) {
                    status.Update(progress);
                    if (TInterruptGuard::Requested()) run.RequestStop();
                  });
  TQapExactOptions options;
  options.Threads = given.Threads;
  options.Fixed = part->Fixed;
  options.UpperObjective = upper;
  options.BoundObjective = part->BoundObjective;
  const TInterruptGuard interrupt;
  const auto proof = SolveQapExact(
      part->Instance, WithFixedPairs(OrderPlacement(part->Instance).Placement, part->Fixed),
      options, run);
  status.Clear();
  if (!proof) return InputError(err, given.File, "solve failed: " + proof.Message());

  TSubproblemResult result;
  result.Checksum = QapChecksum(part->Instance);
  result.Index = part->Index;
  result.Count = part->Count;
  result.UpperObjective = upper;
  result.Complete = !proof->Cancelled && !proof->TimedOut;
  result.BoundObjective = std::min(proof->BoundObjective, upper);
  if (proof->Objective < upper) {
    result.Objective = proof->Objective;
    result.Placement = proof->Placement;
  }
  result.Nodes = proof->Nodes;
  result.Seconds = proof->Seconds;
  out << SubproblemResultLine(result) << "\n";
  return kExitOk;
}

}  // namespace tolvane::cli
