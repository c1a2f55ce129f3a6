#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "io/atomic_file.h"

int main(int argc, char** argv) {
  tolvane::IgnoreFileSizeLimitSignal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tolvane::cli::RunCli(args, std::cout, std::cerr);
}
