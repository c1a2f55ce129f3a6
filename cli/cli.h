// tolvane-cli: the placement core from the command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tolvane::cli {

// Runs the tool with args (without the program name); returns the exit status:
// 0 success, 1 bad input, 2 usage error.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tolvane::cli
