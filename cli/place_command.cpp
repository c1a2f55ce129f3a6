#include <iomanip>

#include "cli_support.h"
#include "commands.h"
#include "placement.h"

namespace tolvane::cli {

int RunPlaceCommand(const TArgs& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {}, {"--json"}, error);
  if (!parsed) return UsageError(err, error);
  if (parsed->Positional.size() != 1) return UsageError(err, "place takes one FILE");
  const std::string& path = parsed->Positional.front();

  auto problem = ReadProblemFile(path, error);
  if (!problem) return InputError(err, path, error);
  const TPlacementLengths lengths = RunPlacement(*problem);
  const int n = problem->ElementCount();

  if (parsed->Flags.count("--json") != 0) {
    out << "{\"n\": " << n << ", \"l_initial\": " << LengthNumber(lengths.LInitial)
        << ", \"l_final\": " << LengthNumber(lengths.LFinal)
        << ", \"pairs\": " << PairsJson(*problem) << "}\n";
    return kExitOk;
  }
  out << "Elements: " << n << "\n";
  out << "L initial: " << LengthNumber(lengths.LInitial) << "\n";
  out << "Element  Position\n";
  for (int k = 1; k <= n; ++k) {
    out << std::setw(7) << problem->MatrixC[k].Id << "  " << std::setw(8) << problem->MatrixD[k].Id
        << "\n";
  }
  out << "L final: " << LengthNumber(lengths.LFinal) << "\n";
  return kExitOk;
}

}  // namespace tolvane::cli
