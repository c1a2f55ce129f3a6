#include <memory>
#include <string>
#include <vector>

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

// Names joined as a sentence says them: "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) text += k + 1 == names.size() ? " and " : ", ";
    text += names[k];
  }
  return text;
}

// The names of the registry's methods that have the property, in its order.
std::vector<std::string> MethodsThat(bool (*has)(const TBoundMethodInfo&)) {
  std::vector<std::string> names;
  for (const TBoundMethodInfo& info : BoundMethods()) {
    if (has(info)) names.emplace_back(info.Name);
  }
  return names;
}

// Every method of the registry with what it is, then best, then which need C or D symmetric.
std::string MethodHelp() {
  std::string help;
  for (const TBoundMethodInfo& info : BoundMethods()) {
    if (!help.empty()) help += ", ";
    help += std::string(info.Name) + " (" + info.Help + ")";
  }
  help += " or best, the highest of them within --seconds (default)";
  const std::vector<std::string> symmetric =
      MethodsThat([](const TBoundMethodInfo& info) { return info.NeedsSymmetric; });
  if (!symmetric.empty()) help += "; " + Listed(symmetric) + " need C or D symmetric";
  return help;
}

// What --seconds is for: the methods that rise, and best.
std::string SecondsHelp() {
  std::vector<std::string> rising =
      MethodsThat([](const TBoundMethodInfo& info) { return info.Rises; });
  rising.emplace_back(BoundMethodName(TBoundMethod::Best));
  return "time for the bounds that rise as they work (" + Listed(rising) + "; default 1)";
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
  AddSecondsOption(*command, options->Seconds, SecondsHelp());
  AddThreadsOption(*command, options->Threads);
  AddOutputOptions(*command, options->Output);
  return {command,
          [options](std::ostream& out, std::ostream& err) { return RunBound(*options, out, err); }};
}

}  // namespace tolvane::cli
