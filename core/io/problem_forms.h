// The forms a problem file takes, one line each: the name the command line and Python write,
// what a report calls it, and its writer. The reader tells them apart by content
// (io/problem_reader.h).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/problem_reader.h"
#include "problem/qap_instance.h"
#include "problem/result.h"

namespace tolvane {

struct TProblemFormInfo {
  TProblemForm Form;
  const char* Name;  // "dat", "qaplib"
  const char* Text;  // "data file", "QAPLIB text"
  // The file's bytes; fails as the form's range does (the data file: ProblemFromInstance).
  TResult<std::string, TProblemFault> (*Encode)(const TQapInstance& instance);
};

// The registry, the default form (the data file) first.
std::span<const TProblemFormInfo> ProblemForms();
const TProblemFormInfo& ProblemFormInfo(TProblemForm form);
// The line named so, or nullptr.
const TProblemFormInfo* ProblemFormNamed(std::string_view name);
std::vector<std::string> ProblemFormNames();

}  // namespace tolvane
