#include <memory>

#include "cli_output.h"
#include "commands.h"
#include "io/atomic_file.h"
#include "io/data_file.h"
#include "io/qaplib_text.h"
#include "options.h"

namespace tolvane::cli {
namespace {

struct TConvertOptions {
  TFileArguments Files;  // IN and OUT
  std::string To = "dat";
};

int RunConvert(const TConvertOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Files.Files.size() != 2) return UsageError(err, "convert takes IN and OUT");
  const std::string& in = options.Files.Files[0];
  const std::string& outPath = options.Files.Files[1];
  const bool toDataFile = options.To == "dat";
  if (outPath.empty()) return UsageError(err, "convert: OUT is an empty file name");
  if (SameFile(in, outPath)) return UsageError(err, "convert: OUT " + outPath + " names IN");

  const auto instance = ReadInstance(in, err);
  if (!instance) return kExitBadInput;
  std::string bytes;
  if (toDataFile) {
    const auto problem = ProblemFromInstance(*instance);
    if (!problem)
      return InputError(err, in, "cannot be written as a data file: " + problem.Message());
    bytes = EncodeDataFile(*problem);
  } else {
    bytes = FormatQaplibText(*instance);
  }
  // Both forms are written through the atomic writer: OUT is either complete or untouched.
  const TSaveResult saved = WriteFileAtomically(outPath, bytes);
  if (!saved) return InputError(err, outPath, saved.Message());
  out << "Wrote " << outPath << " (" << instance->Size << " elements, "
      << (toDataFile ? "data file" : "QAPLIB text") << ")\n";
  return kExitOk;
}

}  // namespace

TCommand AddConvertCommand(CLI::App& tool) {
  auto options = std::make_shared<TConvertOptions>();
  CLI::App* command =
      tool.add_subcommand("convert", "Rewrite a problem as a data file or as QAPLIB text");
  command->add_option("IN OUT", options->Files.Files, "the problem, then the file to write");
  command->add_option("--to", options->To, "form of OUT: dat (default) or qaplib")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return text == "dat" || text == "qaplib" ? ""
                                                     : "takes dat or qaplib, not '" + text + "'";
          },
          "dat|qaplib"));
  return {command, [options](std::ostream& out, std::ostream& err) {
            return RunConvert(*options, out, err);
          }};
}

}  // namespace tolvane::cli
