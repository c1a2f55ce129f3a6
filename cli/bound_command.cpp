#include <memory>
#include <string>

#include "bound/lower_bound.h"
#include "cli_output.h"
#include "commands.h"
#include "options.h"
#include "placement_report.h"
#include "run/run_control.h"
#include "search_terminal.h"
#include "usecases/root_bound.h"

namespace tolvane::cli {
namespace {

struct TBoundOptions {
  TFileArguments Input;
  TFixedPairs Fixed;
  TBoundMethod Method = TBoundMethod::Best;
  std::optional<double> Seconds;
  std::optional<int> Threads;
  TOutputOptions Output;
};

// Every method of the registry with what it is, then best.
std::string MethodHelp() {
  std::string help;
  for (const TBoundMethodInfo& info : BoundMethods()) {
    if (!help.empty()) help += ", ";
    help += std::string(info.Name) + " (" + info.Help + ")";
  }
  return help + " or best, the highest of them within --seconds (default)";
}

int RunBound(const TBoundOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Input.Files.size() != 1) return UsageError(err, "bound takes one FILE");
  const std::string& path = options.Input.Files.front();
  int status = kExitOk;
  const auto instance = ReadPinnedInstance(path, options.Fixed, err, status);
  if (!instance) return status;
  // A signal ends the bounds that rise as they work with the bound certified so far.
  const TRunControl run;
  const TSignalStops stops(run);
  const auto found = RootBound(
      *instance,
      {options.Method, options.Fixed, options.Seconds.value_or(1.0), ThreadCount(options.Threads)},
      &run);
  if (!found) return InputError(err, path, found.Message());
  const std::int64_t bound = found->Objective;
  const std::string method = BoundMethodName(found->Method);
  if (options.Output.Json) {
    TJson json;
    json["n"] = found->Size;
    if (!found->Fixed.empty()) json["fixed"] = FixedPairsJson(found->Fixed);
    json["lower_bound"] = ExactLengthJson(bound);
    json["bound_method"] = method;
    WriteJson(out, json);
    return kExitOk;
  }
  out << "Elements: " << found->Size << "\n";
  if (!found->Fixed.empty()) out << "Fixed: " << FixedPairsText(found->Fixed) << "\n";
  out << "Lower bound: " << ExactLengthNumber(bound) << "\n";
  out << "Bound by: " << BoundMethodText(method) << "\n";
  return kExitOk;
}

}  // namespace

TCommand AddBoundCommand(CLI::App& tool) {
  auto options = std::make_shared<TBoundOptions>();
  CLI::App* command = tool.add_subcommand("bound", "Print a lower bound on L");
  AddFileArguments(*command, options->Input, "FILE");
  AddFixOption(*command, options->Fixed);
  command
      ->add_option_function<std::string>(
          "--method",
          [options](const std::string& name) { options->Method = *BoundMethodNamed(name); },
          MethodHelp())
      ->type_name("METHOD")
      ->check(CLI::IsMember(BoundMethodNames()));
  AddSecondsOption(*command, options->Seconds,
                   "time for the bounds that rise as they work (qpb, dnn and best; default 1)");
  AddThreadsOption(*command, options->Threads);
  AddOutputOptions(*command, options->Output);
  return {command,
          [options](std::ostream& out, std::ostream& err) { return RunBound(*options, out, err); }};
}

}  // namespace tolvane::cli
