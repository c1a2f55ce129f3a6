// Running tolvane-cli in process and capturing what it prints.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace tolvane::cli {

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

inline TRun RunTool(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunCli(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace tolvane::cli
