// The verbs of tolvane-cli. Each AddXCommand adds its subcommand and options to the tool and
// returns what runs when that subcommand was chosen; Run returns the exit status.
#pragma once

#include <functional>
#include <ostream>

#include <CLI/CLI.hpp>

namespace tolvane::cli {

struct TCommand {
  CLI::App* App = nullptr;
  std::function<int(std::ostream& out, std::ostream& err)> Run;
};

// place FILE [--json]: the ordering rule's placement and both lengths.
TCommand AddPlaceCommand(CLI::App& tool);

// convert IN OUT [--to dat|qaplib]: rewrites a problem as a data file or QAPLIB text.
TCommand AddConvertCommand(CLI::App& tool);

// improve FILE... [--seconds S | --iterations N] [--seed K] [--threads T] [--sln FILE]
// [--quiet] [--json]: the ordering rule's placement improved by the search, with the lower
// bound, for each file (JSON Lines with --json).
TCommand AddImproveCommand(CLI::App& tool);

// solve FILE [--seconds S] [--threads T] [--json] [--quiet]: the search's placement proven
// optimal by the exact branch and bound, or the best found with a lower bound on L.
TCommand AddSolveCommand(CLI::App& tool);

// bound FILE [--method M] [--fix E:P...] [--json]: a lower bound on L alone.
TCommand AddBoundCommand(CLI::App& tool);

// merge FILE... [--json]: the verdict of a proof in parts from its results and manifest.
TCommand AddMergeCommand(CLI::App& tool);

}  // namespace tolvane::cli
