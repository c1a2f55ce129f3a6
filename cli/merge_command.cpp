// merge: joins the results of a proof in parts (solve --subproblem, one JSON line each) and,
// when given, the split's manifest: the proven optimum when every part is done, else the best
// placement and the global bound over what is missing.
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli_output.h"
#include "commands.h"
#include "io/split_files.h"
#include "options.h"

namespace tolvane::cli {
namespace {

struct TMergeOptions {
  TFileArguments Input;
  TOutputOptions Output;
};

// Everything the files say, checked to belong to one problem and one split.
struct TMerged {
  std::optional<TSplitManifest> Manifest;
  std::string Checksum;
  int Count = 0;
  std::map<int, TSubproblemResult> Best;  // per part: a complete result first, then the highest
                                          // bound
};

std::string Agreement(TMerged& merged, const std::string& checksum, int count,
                      const std::string& name) {
  if (merged.Checksum.empty()) {
    merged.Checksum = checksum;
    merged.Count = count;
    return "";
  }
  if (checksum != merged.Checksum)
    return name + ": made from another problem than the files before it";
  if (count != merged.Count) {
    return name + ": from a split into " + std::to_string(count) + " parts, not " +
           std::to_string(merged.Count);
  }
  return "";
}

bool Better(const TSubproblemResult& x, const TSubproblemResult& y) {
  if (x.Complete != y.Complete) return x.Complete;
  return x.BoundObjective > y.BoundObjective;
}

// Reads one file: a manifest, or result lines (blank lines skipped). An error text or "".
std::string ReadInto(TMerged& merged, const std::string& path) {
  const auto text = ReadSplitFile(path);
  if (!text) return text.Message();
  if (const auto manifest = ParseManifest(*text, path); manifest) {
    if (merged.Manifest) return path + ": a second manifest";
    const std::string disagreement =
        Agreement(merged, manifest->Checksum, static_cast<int>(manifest->Parts.size()), path);
    if (!disagreement.empty()) return disagreement;
    merged.Manifest = *manifest;
    return "";
  }
  // Not a manifest: result lines (a damaged manifest is reported by its first line).
  std::istringstream lines(*text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string name = path + ":" + std::to_string(number);
    const auto result = ParseSubproblemResult(line, name);
    if (!result) return result.Message();
    const std::string disagreement = Agreement(merged, result->Checksum, result->Count, name);
    if (!disagreement.empty()) return disagreement;
    const auto [at, added] = merged.Best.emplace(result->Index, *result);
    if (!added && Better(*result, at->second)) at->second = *result;
  }
  return "";
}

std::string PartList(const std::vector<int>& parts) {
  std::string text;
  for (std::size_t k = 0; k < parts.size() && k < 20; ++k)
    text += (k ? ", " : "") + std::to_string(parts[k]);
  if (parts.size() > 20) text += ", ...";
  return text;
}

int RunMerge(const TMergeOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Input.Files.empty()) return UsageError(err, "merge takes one FILE or more");
  TMerged merged;
  for (const std::string& path : options.Input.Files) {
    const std::string error = ReadInto(merged, path);
    if (!error.empty()) {
      err << "tolvane-cli: " << error << "\n";
      return kExitBadInput;
    }
  }
  // A split may leave no part at all (every node's bound reached its best placement, which is
  // then optimal); without a manifest there must be results.
  if (merged.Count == 0 && !merged.Manifest) return UsageError(err, "merge found no results");

  // The best placement: the split's, or a part's below it.
  std::optional<std::int64_t> best;
  std::vector<int> placement;
  if (merged.Manifest) {
    best = merged.Manifest->UpperObjective;
    placement = merged.Manifest->Placement;
  }
  for (const auto& [index, result] : merged.Best) {
    const std::int64_t reached = result.Objective.value_or(result.UpperObjective);
    if (!best || reached < *best) {
      best = reached;
      placement = result.Objective ? result.Placement : std::vector<int>();
    }
  }
  // The bound: over every part, its proof's bound, else the split's bound of it.
  std::vector<int> missing;
  std::optional<std::int64_t> bound = best;
  for (int index = 1; index <= merged.Count; ++index) {
    const auto found = merged.Best.find(index);
    const bool done = found != merged.Best.end() && found->second.Complete;
    if (!done) missing.push_back(index);
    std::optional<std::int64_t> part;
    if (found != merged.Best.end()) {
      part = found->second.BoundObjective;
    } else if (merged.Manifest) {
      part = merged.Manifest->Parts[static_cast<std::size_t>(index - 1)].BoundObjective;
    }
    if (!part) {
      bound.reset();
      break;
    }
    if (bound) bound = std::min(*bound, *part);
  }
  if (bound && merged.Manifest)
    bound = std::max(*bound, std::min(*best, merged.Manifest->RootBoundObjective));
  const bool proven = missing.empty() && bound && best && *bound >= *best;

  if (options.Output.Json) {
    TJson json;
    json["parts"] = merged.Count;
    json["done"] = merged.Count - static_cast<int>(missing.size());
    json["missing"] = missing;
    json["l_final"] = ExactLengthJson(*best);
    if (bound) json["lower_bound"] = ExactLengthJson(*bound);
    json["proven"] = proven;
    if (!placement.empty()) {
      std::vector<std::pair<int, int>> pairs;
      for (std::size_t i = 0; i < placement.size(); ++i)
        pairs.emplace_back(static_cast<int>(i), placement[i]);
      json["pairs"] = PairsJson(pairs);
    }
    WriteJson(out, json);
    return kExitOk;
  }
  out << "Parts: " << merged.Count - static_cast<int>(missing.size()) << " of " << merged.Count
      << " done";
  if (!missing.empty()) out << " (not done: " << PartList(missing) << ")";
  out << "\n";
  out << "L final: " << ExactLengthNumber(*best) << "\n";
  out << "Optimal: " << (proven ? "proven" : "not proven") << "\n";
  if (bound) {
    out << "Lower bound: " << ExactLengthNumber(*bound) << "\n";
  } else {
    out << "Lower bound: unknown (parts without a result; give the manifest too)\n";
  }
  if (!placement.empty()) {
    out << "Element  Position\n";
    for (std::size_t i = 0; i < placement.size(); ++i) {
      out << std::string(7 - std::min<std::size_t>(7, std::to_string(i + 1).size()), ' ') << i + 1
          << "  "
          << std::string(8 - std::min<std::size_t>(8, std::to_string(placement[i] + 1).size()), ' ')
          << placement[i] + 1 << "\n";
    }
  }
  return kExitOk;
}

}  // namespace

TCommand AddMergeCommand(CLI::App& tool) {
  auto options = std::make_shared<TMergeOptions>();
  CLI::App* command = tool.add_subcommand(
      "merge", "Join the results of a proof in parts (and its manifest) into one verdict");
  AddFileArguments(*command, options->Input, "FILE");
  AddOutputOptions(*command, options->Output);
  return {command,
          [options](std::ostream& out, std::ostream& err) { return RunMerge(*options, out, err); }};
}

}  // namespace tolvane::cli
