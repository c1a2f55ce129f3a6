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

// One option of a verb as the tool takes it.
struct TOptionSpec {
  std::string Name;                   // "--seconds"
  bool TakesValue = false;            // false for a flag
  std::string TypeName;               // what its help names the value: "S", "FILE", "DIR"
  std::vector<std::string> Choices;   // the values it takes when they are a list (a registry's)
  std::vector<std::string> Excludes;  // the options of its verb it is refused beside
};

struct TVerbSpec {
  std::string Name;
  std::vector<TOptionSpec> Options;  // in the order of its help, --help left out
};

// Every verb and option tolvane-cli takes, read from the verbs as RunCli builds them: what the
// bash completion and the manual page's lists are made from (cli_files.h), and what the usage
// text and the manual page are tested against.
std::vector<TVerbSpec> CliSpec();

// Runs one verb, telling a bug from bad input: the verbs report bad input themselves, so an
// exception escaping one is a fault of the program (70, "internal error"), except exhausted
// memory (1, "out of memory").
int RunGuarded(const std::function<int(std::ostream&, std::ostream&)>& run, std::ostream& out,
               std::ostream& err);

}  // namespace tolvane::cli
