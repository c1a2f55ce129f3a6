// merge: joins the results of a proof in parts (solve --subproblem, one JSON line each) and,
// when given, the split's manifest: the proven optimum when every part is done and what the
// files claim checks out, else the best placement, the global bound and the parts to run again.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bound/lower_bound.h"
#include "cli_output.h"
#include "commands.h"
#include "exact/proof_split.h"
#include "io/split_files.h"
#include "options.h"

namespace tolvane::cli {
namespace {

struct TMergeOptions {
  std::vector<std::string> Files;
  TOutputOptions Output;
  bool Missing = false;
  bool Verify = false;
};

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
  const auto split =
      SplitQapProof(manifest.Instance, manifest.Fixed, manifest.Depth, manifest.UpperObjective);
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
  const auto root = QapObjectiveLowerBound(manifest.Instance, manifest.Fixed);
  if (!root) return path + ": the root's bound cannot be made again: " + root.Message();
  if (manifest.RootBoundObjective > *root) return differs + "a root bound above the one made now";
  return "";
}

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
  TInputs inputs;
  const auto fail = [&err](const std::string& message) { return Refuse(err, message); };
  for (const std::string& path : options.Files) {
    if (const std::string error = ReadInto(inputs, path); !error.empty()) return fail(error);
  }
  if (inputs.Results.empty() && !inputs.Manifest) {
    return fail("no result and no manifest in " +
                (options.Files.size() == 1 ? options.Files[0] : "the files given"));
  }
  if ((options.Missing || options.Verify) && !inputs.Manifest) {
    return UsageError(err, std::string(options.Missing ? "--missing" : "--verify") +
                               " needs the split's manifest among the files");
  }
  if (options.Verify) {
    if (const std::string fault = VerifyFault(*inputs.Manifest, inputs.ManifestPath);
        !fault.empty())
      return fail(fault);
  }
  TProofMerge merge(inputs.Manifest);
  for (const TNamedResult& named : inputs.Results) {
    if (const auto added = merge.Add(named.Result, named.Name); !added) {
      return fail(added.Message());
    }
  }
  const TMergeVerdict verdict = merge.Verdict();
  // An optimum rests on the manifest's dropped nodes and root bound too: made again before it
  // is claimed.
  if (verdict.Proven && !options.Verify) {
    if (const std::string fault = VerifyFault(*inputs.Manifest, inputs.ManifestPath);
        !fault.empty())
      return fail(fault);
  }
  const int status = verdict.Proven ? kExitOk : kExitNotProven;
  const auto partFile = [&](int index) {
    return (std::filesystem::path(inputs.ManifestPath).parent_path() /
            inputs.Manifest->Parts[static_cast<std::size_t>(index - 1)].File)
        .string();
  };

  if (options.Missing) {
    for (const int index : verdict.Missing) out << partFile(index) << "\n";
    return status;
  }
  const int done = verdict.Parts - static_cast<int>(verdict.Missing.size());
  if (options.Output.Json) {
    TJson json;
    json["parts"] = verdict.Parts;
    json["done"] = done;
    json["missing"] = verdict.Missing;
    if (inputs.Manifest) {
      std::vector<std::string> files;
      for (const int index : verdict.Missing) files.push_back(partFile(index));
      json["missing_files"] = files;
    }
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
