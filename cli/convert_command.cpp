#include <memory>

#include "cli_output.h"
#include "commands.h"
#include "io/atomic_file.h"
#include "io/problem_forms.h"
#include "options.h"

namespace tolvane::cli {
namespace {

struct TConvertOptions {
  TFileArguments Files;  // IN and OUT
  std::string To;        // a name of ProblemForms()
};

int RunConvert(const TConvertOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Files.Files.size() != 2) return UsageError(err, "convert takes IN and OUT");
  const std::string& in = options.Files.Files[0];
  const std::string& outPath = options.Files.Files[1];
  const TProblemFormInfo& form = *ProblemFormNamed(options.To);
  if (outPath.empty()) return UsageError(err, "convert: OUT is an empty file name");
  if (SameFile(in, outPath)) return UsageError(err, "convert: OUT " + outPath + " names IN");

  const auto instance = ReadInstance(in, err);
  if (!instance) return kExitBadInput;
  const auto bytes = form.Encode(*instance);
  if (!bytes) {
    return InputError(err, in,
                      std::string("cannot be written as a ") + form.Text + ": " + bytes.Message());
  }
  // Every form is written through the atomic writer: OUT is either complete or untouched.
  const TSaveResult saved = WriteFileAtomically(outPath, *bytes);
  if (!saved) return InputError(err, outPath, saved.Message());
  out << "Wrote " << outPath << " (" << instance->Size << " elements, " << form.Text << ")\n";
  return kExitOk;
}

}  // namespace

TCommand AddConvertCommand(CLI::App& tool) {
  auto options = std::make_shared<TConvertOptions>();
  CLI::App* command =
      tool.add_subcommand("convert", "Rewrite a problem as a data file or as QAPLIB text");
  command->add_option("IN OUT", options->Files.Files, "the problem, then the file to write");
  // "a, b or c", the default first.
  const std::vector<std::string> names = ProblemFormNames();
  std::string choices = names.front();
  for (std::size_t k = 1; k < names.size(); ++k) {
    choices += (k + 1 == names.size() ? " or " : ", ") + names[k];
  }
  std::string bars;
  for (const std::string& name : names) bars += (bars.empty() ? "" : "|") + name;
  options->To = names.front();
  command
      ->add_option(
          "--to", options->To,
          "form of OUT: " + names.front() + " (default)" + choices.substr(names.front().size()))
      ->check(CLI::Validator(
          [choices](std::string& text) -> std::string {
            return ProblemFormNamed(text) != nullptr ? ""
                                                     : "takes " + choices + ", not '" + text + "'";
          },
          bars));
  return {command, [options](std::ostream& out, std::ostream& err) {
            return RunConvert(*options, out, err);
          }};
}

}  // namespace tolvane::cli
