/*
 * Keeps one table that ties each problem form to its name, its report text and its writer, and
 * answers lookups by form or by name from it.
 */
#include "io/problem_forms.h"

#include <stdexcept>

#include "io/data_file.h"
#include "io/qaplib_text.h"

namespace tolvane {
namespace {

TResult<std::string, TProblemFault> EncodeData(const TQapInstance& instance) {
  const auto problem = ProblemFromInstance(instance);
  if (!problem) return problem.Failure();
  return EncodeDataFile(*problem);
}

// Picks the instance overload of the formatter, which has no failure to report, and gives it the
// result type that the table's Encode pointer needs.
TResult<std::string, TProblemFault> EncodeQaplib(const TQapInstance& instance) {
  return FormatQaplibText(instance);
}

const TProblemFormInfo kForms[] = {
    {TProblemForm::DataFile, "dat", "data file", EncodeData},
    {TProblemForm::QaplibText, "qaplib", "QAPLIB text", EncodeQaplib},
};

}  // namespace

std::span<const TProblemFormInfo> ProblemForms() { return kForms; }

const TProblemFormInfo& ProblemFormInfo(TProblemForm form) {
  for (const TProblemFormInfo& info : kForms) {
    if (info.Form == form) return info;
  }
  // A form without a row is a mistake in the program, not in its input.
  throw std::logic_error("ProblemFormInfo: a form without its line");
}

const TProblemFormInfo* ProblemFormNamed(std::string_view name) {
  for (const TProblemFormInfo& info : kForms) {
    if (name == info.Name) return &info;
  }
  return nullptr;
}

std::vector<std::string> ProblemFormNames() {
  std::vector<std::string> names;
  for (const TProblemFormInfo& info : kForms) names.emplace_back(info.Name);
  return names;
}

}  // namespace tolvane
