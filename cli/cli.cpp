#include "cli.h"

#include <string_view>

#include "cli_support.h"
#include "commands.h"

namespace tolvane::cli {
namespace {

struct TVerb {
  std::string_view Name;
  int (*Run)(const TArgs& args, std::ostream& out, std::ostream& err);
};

constexpr TVerb kVerbs[] = {
    {"place", RunPlaceCommand}, {"convert", RunConvertCommand}, {"improve", RunImproveCommand},
    {"solve", RunSolveCommand}, {"bound", RunBoundCommand},
};

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return UsageError(err, "no command given");
  if (args.front() == "--help" || args.front() == "-h" || args.front() == "help") {
    out << kUsage;
    return kExitOk;
  }
  for (const TVerb& verb : kVerbs) {
    if (args.front() == verb.Name) return verb.Run(TArgs(args.begin() + 1, args.end()), out, err);
  }
  return UsageError(err, "unknown command '" + args.front() + "'");
}

}  // namespace tolvane::cli
