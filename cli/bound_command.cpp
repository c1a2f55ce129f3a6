#include <memory>
#include <string>

#include "bound/lower_bound.h"
#include "cli_output.h"
#include "commands.h"
#include "options.h"

namespace tolvane::cli {
namespace {

struct TBoundOptions {
  TFileArguments Input;
  TOutputOptions Output;
};

int RunBound(const TBoundOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Input.Files.size() != 1) return UsageError(err, "bound takes one FILE");
  const std::string& path = options.Input.Files.front();
  const auto instance = ReadInstance(path, err);
  if (!instance) return kExitBadInput;
  const auto found = QapObjectiveLowerBound(*instance);
  if (!found) return InputError(err, path, found.Message());
  const std::int64_t bound = *found;
  if (options.Output.Json) {
    TJson json;
    json["n"] = instance->Size;
    json["lower_bound"] = ExactLengthJson(bound);
    WriteJson(out, json);
    return kExitOk;
  }
  out << "Elements: " << instance->Size << "\n";
  out << "Lower bound: " << ExactLengthNumber(bound) << "\n";
  return kExitOk;
}

}  // namespace

TCommand AddBoundCommand(CLI::App& tool) {
  auto options = std::make_shared<TBoundOptions>();
  CLI::App* command = tool.add_subcommand("bound", "Print a lower bound on L");
  AddFileArguments(*command, options->Input, "FILE");
  AddOutputOptions(*command, options->Output);
  return {command,
          [options](std::ostream& out, std::ostream& err) { return RunBound(*options, out, err); }};
}

}  // namespace tolvane::cli
