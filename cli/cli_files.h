// What the build makes from the verbs and options tolvane-cli takes (CliSpec) and from the
// registries of bound methods and file forms, so that no list of names is kept by hand: the
// bash completion, the lists of the manual page, and the table of options that
// scripts/check-completion tests the completion against. tolvane-cli prints each through a
// hidden option (--bash-completion, --manual-page PAGE, --option-table).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli.h"

namespace tolvane::cli {

// The bash completion script of verbs: the verbs, each verb's options (an option given is not
// offered again, nor one it excludes), and the values of those that take a registry's names,
// files, a folder or a thread count.
std::string BashCompletion(const std::vector<TVerbSpec>& verbs);

// One line a verb, "verb NAME"; then one line an option, "option VERB NAME KIND [VALUE...]" with
// KIND one of flag, file, folder, threads, choices (then its values) or value (anything else);
// then one line an exclusion, "exclude VERB NAME OTHER".
std::string OptionTable(const std::vector<TVerbSpec>& verbs);

// The manual page from its source page: each line ".\" @list NAME" replaced by that list in
// roff (method-synopsis, method-list, form-synopsis, form-list); fails with the name of a list
// it does not know.
struct TManualPage {
  std::string Text;
  std::string Fault;  // empty when every list was known
};
TManualPage ManualPage(std::string_view source);

}  // namespace tolvane::cli
