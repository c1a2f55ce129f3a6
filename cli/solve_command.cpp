// solve: the search's placement proven optimal by the exact branch and bound, or the best
// placement found with a lower bound when the time runs out or Ctrl-C stops it.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bound/lower_bound.h"
#include "cli_output.h"
#include "commands.h"
#include "exact/search_then_prove.h"
#include "long_proof.h"
#include "options.h"
#include "placement_report.h"
#include "problem/placement.h"
#include "problem/qap_instance.h"
#include "run/run_control.h"
#include "search_terminal.h"
#include "split_proof.h"
#include "usecases/optimum_proof.h"

namespace tolvane::cli {
namespace {

struct TSolveOptions {
  TFileArguments Input;
  // Without --seconds the proof runs until it is complete (or Ctrl-C stops it).
  std::optional<double> Seconds;
  std::optional<int> Threads;
  TFixedPairs Fixed;
  std::optional<int> SplitDepth;               // --split
  std::string Out;                             // --out
  std::vector<std::string> Subproblem;         // --subproblem
  std::optional<TPartRange> Parts;             // --parts
  std::string OutputFile;                      // --output
  std::optional<std::int64_t> UpperObjective;  // --upper-bound, twice L
  std::string Checkpoint;                      // --checkpoint
  std::optional<double> Every;                 // --every
  std::string Resume;                          // --resume
  bool Force = false;                          // --force
  bool Quiet = false;
  TOutputOptions Output;
};

// "K" or "FIRST-LAST" with 1 <= FIRST <= LAST, digits only.
std::optional<TPartRange> ParsePartRange(const std::string& text) {
  const auto number = [](const std::string& digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    const int value = std::stoi(digits);
    return value >= 1 ? std::optional<int>(value) : std::nullopt;
  };
  const std::size_t dash = text.find('-');
  const auto first = number(text.substr(0, dash));
  const auto last = dash == std::string::npos ? first : number(text.substr(dash + 1));
  if (!first || !last || *last < *first) return std::nullopt;
  return TPartRange{*first, *last};
}

TPlacementReport Report(const TQapInstance& instance, const TFixedPairs& fixed,
                        const TOptimumProof& proof) {
  const TSearchThenProveResult& result = proof.Result;
  TPlacementReport report;
  report.Size = instance.Size;
  report.Fixed = fixed;
  report.InitialObjective = IdentityObjective(instance);
  report.OrderedObjective = proof.StartObjective;
  report.SearchedObjective = result.SearchObjective;
  report.Placement = result.Placement;
  report.FinalObjective = result.Objective;
  report.BoundObjective = result.BoundObjective;
  report.BoundMethod = proof.BoundSource;
  report.Proven = result.Proven;
  if (!result.Proven) {
    report.NotProvenWhy = result.Cancelled  ? "stopped"
                          : result.TimedOut ? "time limit reached"
                                            : "";
  }
  report.Iterations = result.Iterations;
  report.Nodes = result.Nodes;
  report.Seconds = result.Seconds;
  report.Seed = TOptimumProofRequest{}.Seed;
  return report;
}

// The options of a proof in parts, checked for what goes together; an exit status when they
// are all that runs.
std::optional<int> RunParts(const TSolveOptions& options, std::ostream& out, std::ostream& err) {
  const bool saving = !options.Checkpoint.empty() || !options.Resume.empty();
  if (!options.Subproblem.empty() && options.Resume.empty()) {
    // A part's checkpoint: the rerun of the same call goes on from it.
    if (!options.Input.Files.empty()) return UsageError(err, "--subproblem takes no FILE");
    if (options.SplitDepth || !options.Fixed.empty() || options.Output.Json) {
      return UsageError(err,
                        "--subproblem goes with --parts, --output, --checkpoint, --every, "
                        "--upper-bound, --seconds, --threads and --quiet only (its results are "
                        "always JSON lines)");
    }
    if (options.Every && options.Checkpoint.empty()) {
      return UsageError(err, "--every needs --checkpoint or --resume");
    }
    return RunSubproblems(
        TSubproblemRun{options.Subproblem, options.Parts, options.OutputFile, options.Checkpoint,
                       options.Every.value_or(60), options.UpperObjective, options.Seconds,
                       options.Threads, options.Quiet},
        out, err);
  }
  if (saving && (!options.Subproblem.empty() || options.SplitDepth)) {
    return UsageError(err,
                      "--checkpoint and --resume do not go with --split; --resume not "
                      "with --subproblem (a part goes on from its --checkpoint)");
  }
  if (options.Every && !saving) return UsageError(err, "--every needs --checkpoint or --resume");
  if (options.Force && !saving) return UsageError(err, "--force needs --checkpoint");
  if (saving) {
    TLongProof proof;
    proof.Checkpoint = options.Checkpoint.empty() ? options.Resume : options.Checkpoint;
    proof.Every = options.Every.value_or(60);
    proof.Seconds = options.Seconds;
    proof.Threads = options.Threads;
    proof.Quiet = options.Quiet;
    proof.Json = options.Output.Json;
    proof.Force = options.Force;
    if (!options.Resume.empty()) {
      if (!options.Input.Files.empty()) return UsageError(err, "--resume takes no FILE");
      if (!options.Fixed.empty()) {
        return UsageError(err,
                          "--resume keeps the pins of its checkpoint; --fix does not go with it");
      }
      // Another existing file to save to is not replaced unasked.
      std::error_code error;
      if (!options.Checkpoint.empty() && !options.Force &&
          std::filesystem::exists(options.Checkpoint, error) &&
          !SameFile(options.Checkpoint, options.Resume)) {
        return InputError(err, options.Checkpoint,
                          "exists and is left as it is (--force replaces it with the resumed "
                          "proof)");
      }
      return RunResumedProof(options.Resume, proof, out, err);
    }
    if (options.Input.Files.size() != 1) return UsageError(err, "solve takes one FILE");
    const std::string& path = options.Input.Files.front();
    if (SameFile(path, options.Checkpoint)) {
      return UsageError(err, "--checkpoint " + options.Checkpoint + " names the problem file");
    }
    int status = kExitOk;
    const auto instance = ReadPinnedInstance(path, options.Fixed, err, status);
    if (!instance) return status;
    return RunCheckpointedProof(*instance, options.Fixed, proof, out, err);
  }
  if (options.UpperObjective) return UsageError(err, "--upper-bound needs --subproblem");
  if (options.Parts) return UsageError(err, "--parts needs --subproblem");
  if (!options.OutputFile.empty()) return UsageError(err, "--output needs --subproblem");
  if (!options.SplitDepth) {
    if (!options.Out.empty()) return UsageError(err, "--out needs --split");
    return std::nullopt;
  }
  if (options.Out.empty()) return UsageError(err, "--split needs --out DIR");
  if (options.Seconds) return UsageError(err, "--split takes no --seconds");
  if (options.Input.Files.size() != 1) return UsageError(err, "solve takes one FILE");
  const std::string& path = options.Input.Files.front();
  // The split writes DIR/manifest.json and DIR/part-NNNNN.json: none of them may be the problem.
  const std::string name = std::filesystem::path(path).filename().string();
  if (SameFile(path, std::filesystem::path(options.Out) / "manifest.json") ||
      (name.rfind("part-", 0) == 0 && SameFile(path, std::filesystem::path(options.Out) / name))) {
    return UsageError(err, "--out " + options.Out + " would write over the problem file " + path);
  }
  int status = kExitOk;
  const auto instance = ReadPinnedInstance(path, options.Fixed, err, status);
  if (!instance) return status;
  return RunSplit(*instance, path, options.Fixed, *options.SplitDepth, options.Out,
                  options.Output.Json, out, err);
}

int RunSolve(const TSolveOptions& options, std::ostream& out, std::ostream& err) {
  if (const auto status = RunParts(options, out, err)) return *status;
  if (options.Input.Files.size() != 1) return UsageError(err, "solve takes one FILE");
  const std::string& path = options.Input.Files.front();
  int status = kExitOk;
  const auto instance = ReadPinnedInstance(path, options.Fixed, err, status);
  if (!instance) return status;
  // The search, then the proof, under one run control: the status line shows both, Ctrl-C
  // stops either with the best placement and the honest bound so far.
  TOptimumProofRequest request;
  request.Fixed = options.Fixed;
  request.Threads = options.Threads;
  auto proof = [&] {
    TTerminalRun terminal(err, options.Quiet, options.Seconds);
    return ProveOptimum(*instance, request, terminal.Run());
  }();
  if (!proof) return InputError(err, path, "solve failed: " + proof.Message());
  const TPlacementReport report = Report(*instance, options.Fixed, *proof);
  if (options.Output.Json) {
    WriteJson(out, ReportJson(report));
  } else {
    WriteReportText(out, report);
  }
  return report.Proven.value_or(false) ? kExitOk : kExitNotProven;
}

}  // namespace

TCommand AddSolveCommand(CLI::App& tool) {
  auto options = std::make_shared<TSolveOptions>();
  CLI::App* command = tool.add_subcommand(
      "solve", "Prove the search's placement optimal by branch and bound, or bound how far it is");
  AddFileArguments(*command, options->Input, "FILE");
  AddSecondsOption(*command, options->Seconds,
                   "time limit in seconds (default: until the proof is complete)");
  AddThreadsOption(*command, options->Threads);
  AddFixOption(*command, options->Fixed);
  command
      ->add_option("--split", options->SplitDepth,
                   "write the proof's parts at this depth to --out DIR instead of proving")
      ->type_name("DEPTH")
      ->check(Takes("a whole number from 0 to 64", [](const std::string& text) {
        const auto depth = ParseCount(text, 0);
        return depth && *depth <= 64;
      }));
  command->add_option("--out", options->Out, "folder of the parts and manifest.json (--split)")
      ->type_name("DIR");
  command
      ->add_option("--checkpoint", options->Checkpoint,
                   "save the proof (best placement, bound, open subtrees) to this file as it goes")
      ->type_name("FILE");
  AddEveryOption(*command, options->Every, "seconds between saves (default 60)");
  command->add_option("--resume", options->Resume, "go on with a proof saved by --checkpoint")
      ->type_name("FILE");
  command
      ->add_option("--subproblem", options->Subproblem,
                   "prove the parts written by --split: part files, or their manifest")
      ->type_name("PART...")
      ->expected(1, -1);
  command
      ->add_option_function<std::string>(
          "--parts", [options](const std::string& text) { options->Parts = ParsePartRange(text); },
          "only these parts of the manifest, counted from 1 (K or FIRST-LAST; a LAST past the "
          "end means up to it)")
      ->type_name("RANGE")
      ->check(Takes("a part or a range such as 7 or 34-66", ParsePartRange));
  command
      ->add_option("--output", options->OutputFile,
                   "write the parts' results to this file (atomically, after each part); its "
                   "complete results are not run again")
      ->type_name("FILE");
  command
      ->add_option_function<std::string>(
          "--upper-bound",
          [options](const std::string& text) {
            options->UpperObjective = ParseLengthObjective(text);
          },
          "look only for placements shorter than this L (--subproblem)")
      ->type_name("U")
      ->check(Takes("a length such as 289 or 246.5", ParseLengthObjective));
  command->add_flag("--force", options->Force,
                    "replace an existing --checkpoint file and start the proof again");
  command->add_flag("--quiet", options->Quiet, "no status line on the terminal");
  AddOutputOptions(*command, options->Output);
  return {command,
          [options](std::ostream& out, std::ostream& err) { return RunSolve(*options, out, err); }};
}

}  // namespace tolvane::cli
