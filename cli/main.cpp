#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write should fail with an error the tool reports, not kill it.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tolvane::cli::RunCli(args, std::cout, std::cerr);
}
