// tolvane-cli: the placement core from the command line.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvane::cli {

// Runs the tool with args (without the program name); returns the exit status: 0 done, 1 bad
// input (or a system failure), 2 usage error, 3 not proven, 128 + the signal's number when
// SIGHUP, SIGINT or SIGTERM stopped the verb (after its result), 70 internal error.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Runs one verb, telling a bug from bad input: the verbs report bad input themselves, so an
// exception escaping one is a fault of the program (70, "internal error"), except exhausted
// memory (1, "out of memory").
int RunGuarded(const std::function<int(std::ostream&, std::ostream&)>& run, std::ostream& out,
               std::ostream& err);

}  // namespace tolvane::cli
