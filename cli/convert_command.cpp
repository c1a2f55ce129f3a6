#include "cli_support.h"
#include "commands.h"
#include "data_file.h"
#include "qaplib_text.h"

namespace tolvane::cli {

int RunConvertCommand(const TArgs& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--to"}, {}, error);
  if (!parsed) return UsageError(err, error);
  if (parsed->Positional.size() != 2) return UsageError(err, "convert takes IN and OUT");
  const auto to = parsed->Values.count("--to") != 0 ? parsed->Values.at("--to") : "dat";
  if (to != "dat" && to != "qaplib")
    return UsageError(err, "--to takes dat or qaplib, not '" + to + "'");
  const std::string& in = parsed->Positional[0];
  const std::string& outPath = parsed->Positional[1];

  const auto problem = ReadProblemFile(in, error);
  if (!problem) return InputError(err, in, error);
  // Both forms are written through the atomic writer: OUT is either complete or untouched.
  const TSaveResult saved = to == "dat" ? SaveDataFile(*problem, outPath)
                                        : WriteFileAtomically(outPath, FormatQaplibText(*problem));
  if (saved.Outcome != TSaveOutcome::Saved) {
    return InputError(
        err, outPath,
        (saved.Outcome == TSaveOutcome::CreateFailed ? "cannot create: " : "cannot write: ") +
            saved.Message);
  }
  out << "Wrote " << outPath << " (" << problem->ElementCount() << " elements, "
      << (to == "dat" ? "data file" : "QAPLIB text") << ")\n";
  return kExitOk;
}

}  // namespace tolvane::cli
