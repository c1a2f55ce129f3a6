// merge: joins the results of a proof in parts (solve --subproblem, one JSON line each) and,
// when given, the split's manifest: the proven optimum when every part is done and what the
// files claim checks out, else the best placement, the global bound and the parts to run again.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli_output.h"
#include "commands.h"
#include "options.h"
#include "usecases/proof_merge.h"

namespace tolvane::cli {
namespace {

struct TMergeOptions {
  std::vector<std::string> Files;
  TOutputOptions Output;
  bool Missing = false;
  bool Verify = false;
};

std::string PartList(const std::vector<int>& parts) {
  std::string text;
  for (std::size_t k = 0; k < parts.size(); ++k) text += (k ? ", " : "") + std::to_string(parts[k]);
  return text;
}

int RunMerge(const TMergeOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Files.empty()) return UsageError(err, "merge takes one FILE or more");
  if (options.Missing && options.Output.Json) {
    return UsageError(err, "--missing prints the parts' files alone; it does not go with --json");
  }
  const auto merged = MergeProofParts({options.Files, options.Verify, options.Missing});
  if (!merged) {
    if (merged.Kind() == TProofMergeFault::NoManifest) {
      return UsageError(err, std::string(options.Missing ? "--missing" : "--verify") +
                                 " needs the split's manifest among the files");
    }
    return Refuse(err, merged.Message());
  }
  const TMergeVerdict& verdict = merged->Verdict;
  const int status = verdict.Proven ? kExitOk : kExitNotProven;
  if (options.Missing) {
    for (const std::string& file : merged->MissingFiles) out << file << "\n";
    return status;
  }
  const int done = verdict.Parts - static_cast<int>(verdict.Missing.size());
  if (options.Output.Json) {
    TJson json;
    json["parts"] = verdict.Parts;
    json["done"] = done;
    json["missing"] = verdict.Missing;
    if (merged->ManifestPath) json["missing_files"] = merged->MissingFiles;
    if (verdict.Objective) json["l_final"] = ExactLengthJson(*verdict.Objective);
    if (verdict.BoundObjective) json["lower_bound"] = ExactLengthJson(*verdict.BoundObjective);
    json["proven"] = verdict.Proven;
    if (!verdict.Proven) json["why"] = verdict.Why;
    if (!verdict.Placement.empty()) {
      std::vector<std::pair<int, int>> pairs;
      for (std::size_t i = 0; i < verdict.Placement.size(); ++i)
        pairs.emplace_back(static_cast<int>(i), verdict.Placement[i]);
      json["pairs"] = PairsJson(pairs);
    }
    WriteJson(out, json);
    return status;
  }
  out << "Parts: " << done << " of " << verdict.Parts << " done";
  if (!verdict.Missing.empty()) out << " (not done: " << PartList(verdict.Missing) << ")";
  out << "\n";
  if (verdict.Objective) {
    out << "L final: " << ExactLengthNumber(*verdict.Objective) << "\n";
  } else {
    out << "L final: none found (no part found a placement; give the manifest too)\n";
  }
  out << "Optimal: " << (verdict.Proven ? "proven" : "not proven") << "\n";
  if (!verdict.Proven) out << "Why: " << verdict.Why << "\n";
  if (verdict.BoundObjective) {
    out << "Lower bound: " << ExactLengthNumber(*verdict.BoundObjective) << "\n";
  } else {
    out << "Lower bound: unknown (parts without a result; give the manifest too)\n";
  }
  if (!verdict.Placement.empty()) {
    out << "Element  Position\n";
    for (std::size_t i = 0; i < verdict.Placement.size(); ++i) {
      const std::string element = std::to_string(i + 1);
      const std::string position = std::to_string(verdict.Placement[i] + 1);
      out << std::string(7 - std::min<std::size_t>(7, element.size()), ' ') << element << "  "
          << std::string(8 - std::min<std::size_t>(8, position.size()), ' ') << position << "\n";
    }
  }
  return status;
}

}  // namespace

TCommand AddMergeCommand(CLI::App& tool) {
  auto options = std::make_shared<TMergeOptions>();
  CLI::App* command = tool.add_subcommand(
      "merge", "Join the results of a proof in parts and its manifest into one verdict");
  command->add_option("FILE", options->Files,
                      "result lines of solve --subproblem, and the split's manifest.json");
  AddOutputOptions(*command, options->Output);
  command->add_flag("--missing", options->Missing,
                    "print only the files of the parts to run again, one a line");
  command->add_flag(
      "--verify", options->Verify,
      "make the split again from the manifest's problem and check it is the same, also when "
      "nothing is proven (an optimum is always checked so)");
  return {command,
          [options](std::ostream& out, std::ostream& err) { return RunMerge(*options, out, err); }};
}

}  // namespace tolvane::cli
