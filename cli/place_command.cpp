#include <iomanip>
#include <memory>

#include "cli_output.h"
#include "commands.h"
#include "options.h"
#include "problem/placement.h"

namespace tolvane::cli {
namespace {

struct TPlaceOptions {
  TFileArguments Input;
  TOutputOptions Output;
};

int RunPlace(const TPlaceOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Input.Files.size() != 1) return UsageError(err, "place takes one FILE");
  const auto instance = ReadInstance(options.Input.Files.front(), err);
  if (!instance) return kExitBadInput;
  const TOrderedPlacement placed = OrderPlacement(*instance);
  // Exact lengths at any size: from the objectives, not from doubles.
  const std::int64_t initial = IdentityObjective(*instance);
  const std::int64_t final = QapObjective(*instance, placed.Placement);

  if (options.Output.Json) {
    TJson json;
    json["n"] = instance->Size;
    json["l_initial"] = ExactLengthJson(initial);
    json["l_final"] = ExactLengthJson(final);
    json["pairs"] = PairsJson(placed.Pairs);
    WriteJson(out, json);
    return kExitOk;
  }
  out << "Elements: " << instance->Size << "\n";
  out << "L initial: " << ExactLengthNumber(initial) << "\n";
  out << "Element  Position\n";
  for (const auto& [element, position] : placed.Pairs) {
    out << std::setw(7) << element + 1 << "  " << std::setw(8) << position + 1 << "\n";
  }
  out << "L final: " << ExactLengthNumber(final) << "\n";
  return kExitOk;
}

}  // namespace

TCommand AddPlaceCommand(CLI::App& tool) {
  auto options = std::make_shared<TPlaceOptions>();
  CLI::App* command = tool.add_subcommand(
      "place", "Place the elements by the ordering rule and print both lengths");
  AddFileArguments(*command, options->Input, "FILE");
  AddOutputOptions(*command, options->Output);
  return {command,
          [options](std::ostream& out, std::ostream& err) { return RunPlace(*options, out, err); }};
}

}  // namespace tolvane::cli
