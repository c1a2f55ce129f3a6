#include "split_proof.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

#include "cli_output.h"
#include "io/atomic_file.h"
#include "io/split_files.h"
#include "run/run_control.h"
#include "search_terminal.h"
#include "usecases/part_proof.h"
#include "usecases/proof_split_run.h"

namespace tolvane::cli {
namespace {

int FileError(std::ostream& err, const std::string& message) { return Refuse(err, message); }

}  // namespace

int RunSplit(const TQapInstance& instance, const std::string& path, const TFixedPairs& fixed,
             int depth, const std::string& folder, bool json, std::ostream& out,
             std::ostream& err) {
  // A signal ends the search early; the parts are cut below the best placement it reached.
  TRunControl run;
  const TSignalStops stops(run);
  const auto split = SplitProofIntoFiles(instance, {path, fixed, depth, folder}, run);
  if (!split) return Refuse(err, split.Message());
  if (json) {
    TJson line;
    line["parts"] = split->Parts;
    line["dropped"] = split->Dropped;
    line["equivalent"] = split->Equivalent;
    line["l_best"] = ExactLengthJson(split->UpperObjective);
    line["lower_bound"] = ExactLengthJson(split->RootBoundObjective);
    line["manifest"] = split->ManifestPath;
    WriteJson(out, line);
  } else {
    out << "Parts: " << split->Parts << " (" << split->Dropped << " dropped by their bound, "
        << split->Equivalent << " left out as mirror images of others)\n";
    out << "L best: " << ExactLengthNumber(split->UpperObjective) << "\n";
    out << "Lower bound: " << ExactLengthNumber(split->RootBoundObjective) << "\n";
    out << "Manifest: " << split->ManifestPath << "\n";
  }
  return kExitOk;
}

namespace {

// A part of the call: its file, and what names its result.
struct TPartEntry {
  std::string File;
  int Index = 1;
  int Count = 1;
  std::string Checksum;
  TFixedPairs Fixed;
  std::string Split;
};

// The part files named, or the manifest's parts in the range. An exit status when refused.
std::optional<int> CollectParts(const TSubproblemRun& given, std::vector<TPartEntry>& parts,
                                std::ostream& err) {
  std::vector<std::string> files;
  for (const std::string& file : given.Files) {
    const auto text = ReadSplitFile(file);
    if (!text) return FileError(err, text.Message());
    if (const auto manifest = ParseManifest(*text, file); manifest) {
      if (given.Files.size() != 1) {
        return UsageError(err, "--subproblem takes one manifest or part files, not both");
      }
      const int count = static_cast<int>(manifest->Parts.size());
      int first = 1;
      int last = count;
      if (given.Range) {
        if (given.Range->First > count) {
          return InputError(err, file,
                            "has " + std::to_string(count) + " parts, none from " +
                                std::to_string(given.Range->First) + " on");
        }
        first = given.Range->First;
        last = std::min(given.Range->Last, count);
      }
      const std::filesystem::path folder = std::filesystem::path(file).parent_path();
      for (int k = first; k <= last; ++k) {
        files.push_back((folder / manifest->Parts[static_cast<std::size_t>(k - 1)].File).string());
      }
      break;
    }
    if (given.Range) return UsageError(err, "--parts needs a manifest in --subproblem");
    files.push_back(file);
  }
  for (const std::string& file : files) {
    const auto text = ReadSplitFile(file);
    if (!text) return FileError(err, text.Message());
    const auto part = ParseSubproblem(*text, file);
    if (!part) return FileError(err, part.Message());
    parts.push_back(
        {file, part->Index, part->Count, QapChecksum(part->Instance), part->Fixed, part->Split});
  }
  return std::nullopt;
}

// The objective below which the part looks.
std::int64_t UpperOf(const TSubproblem& part, const TSubproblemRun& given) {
  return PartCutOff(part, given.UpperObjective);
}

// Proves one part within seconds (none: no limit) on the terminal, from resume when given; with
// --checkpoint the proof is saved there every --every seconds and when it stops. The run stops
// too on a signal (the guard is tolvane-cli's, over the whole call).
TResult<TSubproblemResult, TProblemFault> ProvePart(const TSubproblem& part,
                                                    const TSubproblemRun& given,
                                                    std::optional<double> seconds,
                                                    const std::optional<TCheckpoint>& resume,
                                                    bool& stopped, std::ostream& err) {
  TTerminalRun terminal(err, given.Quiet, seconds);
  TPartProofRequest request;
  request.UpperObjective = given.UpperObjective;
  request.Threads = given.Threads;
  request.Checkpoint = given.Checkpoint;
  request.Every = given.Every;
  request.SaveFailed = [&](const std::string& message) {
    terminal.Status().Clear();
    err << kProgram << ": " << message << "\n";
  };
  auto result = ProveSplitPart(part, request, resume, terminal.Run());
  stopped = terminal.Run().StopRequested();
  return result;
}

// What an earlier run of the same call left in --output: the result of each part by index.
// Lines of parts outside the call are refused rather than dropped at the next write.
std::optional<int> ReadEarlierResults(const std::string& output,
                                      const std::vector<TPartEntry>& parts,
                                      std::map<int, TSubproblemResult>& earlier,
                                      std::ostream& err) {
  std::error_code error;
  if (!std::filesystem::exists(output, error)) return std::nullopt;
  const auto text = ReadSplitFile(output);
  if (!text) return FileError(err, text.Message());
  std::istringstream lines(*text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string name = output + ":" + std::to_string(number);
    const auto result = ParseSubproblemResult(line, name);
    if (!result) return FileError(err, result.Message() + " (name another --output)");
    const auto ours = std::find_if(parts.begin(), parts.end(), [&](const TPartEntry& part) {
      return part.Index == result->Index && part.Count == result->Count &&
             part.Checksum == result->Checksum && part.Split == result->Split;
    });
    if (ours == parts.end()) {
      return FileError(err, name +
                                ": the result of a part this call does not run (name another "
                                "--output)");
    }
    earlier[result->Index] = *result;
  }
  return std::nullopt;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

int RunSubproblems(const TSubproblemRun& given, std::ostream& out, std::ostream& err) {
  std::vector<TPartEntry> parts;
  if (const auto status = CollectParts(given, parts, err)) return *status;
  std::map<int, TSubproblemResult> earlier;
  if (!given.Output.empty()) {
    // Once a part is complete its checkpoint is removed: one file for both would lose the
    // results.
    if (SameFile(given.Output, given.Checkpoint)) {
      return UsageError(err, "--output and --checkpoint name one file");
    }
    std::vector<std::string> inputs = given.Files;
    for (const TPartEntry& part : parts) inputs.push_back(part.File);
    for (const std::string& input : inputs) {
      if (SameFile(given.Output, input)) {
        return UsageError(err, "--output " + given.Output + " names an input file");
      }
    }
    if (const auto status = ReadEarlierResults(given.Output, parts, earlier, err)) return *status;
  }

  // A part's checkpoint left by an earlier run: it must be of a part of this call.
  std::optional<TCheckpoint> resume;
  if (!given.Checkpoint.empty()) {
    std::error_code error;
    if (std::filesystem::exists(given.Checkpoint, error)) {
      const auto text = ReadSplitFile(given.Checkpoint);
      if (!text) return FileError(err, text.Message());
      auto checkpoint = ParseCheckpoint(*text, given.Checkpoint);
      if (!checkpoint) return FileError(err, checkpoint.Message());
      resume = std::move(*checkpoint);
    }
  }
  std::optional<int> resumeIndex;  // the part it is of
  if (resume) {
    const std::string checksum = QapChecksum(resume->Instance);
    for (const TPartEntry& entry : parts) {
      if (entry.Checksum == checksum && SameFixedPairs(entry.Fixed, resume->Fixed)) {
        resumeIndex = entry.Index;
      }
    }
    if (!resumeIndex) {
      return FileError(err, given.Checkpoint +
                                ": the checkpoint of no part of this call (name another "
                                "--checkpoint)");
    }
  }

  const auto began = std::chrono::steady_clock::now();
  std::vector<std::string> lines;
  std::size_t saved = 0;  // lines in --output as last written
  std::size_t run = 0;    // parts with a result of this call or a complete earlier one
  bool allComplete = true;
  bool stopped = false;
  for (const TPartEntry& entry : parts) {
    const auto done = earlier.find(entry.Index);
    if (stopped) {
      // Not run: an earlier run's result so far stays.
      if (done != earlier.end()) lines.push_back(SubproblemResultLine(done->second));
      continue;
    }
    const auto text = ReadSplitFile(entry.File);
    if (!text) return FileError(err, text.Message());
    const auto part = ParseSubproblem(*text, entry.File);
    if (!part) return FileError(err, part.Message());
    const bool resumes = resumeIndex == part->Index;
    if (done != earlier.end() && done->second.Complete &&
        done->second.UpperObjective == UpperOf(*part, given)) {
      lines.push_back(SubproblemResultLine(done->second));
      ++run;
      continue;
    }
    std::optional<double> seconds;
    if (given.Seconds) {
      seconds = *given.Seconds -
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    if (TInterruptGuard::Requested() || (seconds && *seconds <= 0)) {
      stopped = true;
      if (done != earlier.end()) lines.push_back(SubproblemResultLine(done->second));
      continue;
    }
    const auto result = ProvePart(*part, given, seconds,
                                  resumes ? resume : std::optional<TCheckpoint>(), stopped, err);
    if (!result) return InputError(err, entry.File, "solve failed: " + result.Message());
    allComplete = allComplete && result->Complete;
    stopped = stopped || !result->Complete;
    ++run;
    lines.push_back(SubproblemResultLine(*result));
    // Once the part's result is kept, its checkpoint has served.
    const auto served = [&] {
      std::error_code error;
      if (result->Complete && !given.Checkpoint.empty()) {
        std::filesystem::remove(given.Checkpoint, error);
      }
    };
    if (given.Output.empty()) {
      out << lines.back() << "\n" << std::flush;
      served();
    } else if (const TSaveResult written = WriteFileAtomically(given.Output, Lines(lines));
               written) {
      saved = lines.size();
      served();
    } else {
      // The proof goes on; the next part's write tries again.
      err << kProgram << ": " << given.Output << ": cannot write: " << written.Failure().Detail
          << "\n";
    }
  }
  if (!given.Output.empty() && (saved != lines.size() || lines.empty())) {
    if (const TSaveResult written = WriteFileAtomically(given.Output, Lines(lines)); !written) {
      // The results are not lost: they go to standard output instead.
      out << Lines(lines) << std::flush;
      return InputError(err, given.Output, "cannot write: " + written.Failure().Detail);
    }
  }
  return allComplete && run == parts.size() ? kExitOk : kExitNotProven;
}

}  // namespace tolvane::cli
