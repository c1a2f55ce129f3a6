// The verbs of tolvane-cli. Each takes the arguments after its name and returns the exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tolvane::cli {

using TArgs = std::vector<std::string>;

// place FILE [--json]: the ordering rule's placement and both lengths.
int RunPlaceCommand(const TArgs& args, std::ostream& out, std::ostream& err);

// convert IN OUT [--to dat|qaplib]: rewrites a problem as a data file or QAPLIB text.
int RunConvertCommand(const TArgs& args, std::ostream& out, std::ostream& err);

// improve FILE [--seconds S | --iterations N] [--seed K] [--json]: the ordering rule's
// placement improved by the search, with the lower bound.
int RunImproveCommand(const TArgs& args, std::ostream& out, std::ostream& err);

// solve FILE [--seconds S] [--threads T] [--json] [--quiet]: the search's placement proven
// optimal by the exact branch and bound, or the best found with a lower bound on L.
int RunSolveCommand(const TArgs& args, std::ostream& out, std::ostream& err);

// bound FILE [--json]: the lower bound on L alone.
int RunBoundCommand(const TArgs& args, std::ostream& out, std::ostream& err);

}  // namespace tolvane::cli
