// What is made from the verbs and options the tool takes (the bash completion, the manual
// page's lists) and what is written beside them (the usage text, the manual page's options)
// against the verbs and options as the tool takes them, so that a name missing from one of them
// fails here. scripts/check-completion runs the completion itself (the test cli_completion).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "cli_output.h"
#include "cli_run.h"
#include "test_problems.h"

namespace tolvane::cli {
namespace {

using Names = std::set<std::string>;

std::string BuiltFile(const std::string& path) {
  return tolvane::testing::ReadBytes(std::string(TOLVANE_BINARY_DIR) + "/" + path);
}

Names Words(const std::string& text) {
  std::istringstream in(text);
  Names words;
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

Names OptionNames(const TVerbSpec& verb) {
  Names names;
  for (const TOptionSpec& option : verb.Options) names.insert(option.Name);
  return names;
}

std::string Join(const std::vector<std::string>& names, const std::string& between) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : between) + name;
  return text;
}

// The completion offers each verb's options, the verbs themselves and every value of the
// options that take a registry's names; every option that takes a value is completed as one.
TEST(CliNames, TheCompletionKnowsEveryVerbOptionAndChoice) {
  const std::string script = BuiltFile("packaging/tolvane-cli.bash-completion");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(script, match, std::regex("local commands=\"([^\"]*)\"")));
  Names verbs;
  for (const TVerbSpec& verb : CliSpec()) {
    SCOPED_TRACE(verb.Name);
    verbs.insert(verb.Name);
    ASSERT_TRUE(std::regex_search(script, match,
                                  std::regex("\\n\\s*" + verb.Name + "\\) options=\"([^\"]*)\"")));
    EXPECT_EQ(Words(match[1]), OptionNames(verb));
    for (const TOptionSpec& option : verb.Options) {
      // Its value completed by the `case $prev` patterns, a flag not.
      const bool completed = std::regex_search(
          script, std::regex("\\n\\s*([-a-z]+ \\| )*" + option.Name + "( \\| [-a-z]+)*\\)\\n"));
      EXPECT_EQ(completed, option.TakesValue) << option.Name;
      if (option.Choices.empty()) continue;
      ASSERT_TRUE(std::regex_search(
          script, match,
          std::regex(option.Name + "\\)\\n\\s*COMPREPLY=\\(\\$\\(compgen -W \"([^\"]*)\"")))
          << option.Name;
      EXPECT_EQ(Words(match[1]), Names(option.Choices.begin(), option.Choices.end()));
    }
  }
  ASSERT_TRUE(std::regex_search(script, match, std::regex("local commands=\"([^\"]*)\"")));
  EXPECT_EQ(Words(match[1]), verbs);
}

// The manual page and the usage text name every option of every verb and every registry value.
TEST(CliNames, TheManualPageAndTheUsageNameEveryOptionAndChoice) {
  std::string page = BuiltFile("packaging/tolvane-cli.1");
  EXPECT_EQ(page.find("@list"), std::string::npos) << "a list of the source page left in";
  page = std::regex_replace(page, std::regex("\\\\([-~])"), "$1");
  const std::string& usage = Usage();
  for (const TVerbSpec& verb : CliSpec()) {
    SCOPED_TRACE(verb.Name);
    // The verb's lines of the usage: from its first line to the next verb's.
    std::string lines;
    std::istringstream in(usage);
    bool ours = false;
    for (std::string line; std::getline(in, line);) {
      const std::size_t name = line.find("tolvane-cli ");
      if (name != std::string::npos)
        ours = line.compare(name + 12, verb.Name.size() + 1, verb.Name + " ") == 0;
      if (ours) lines += line + "\n";
    }
    ASSERT_FALSE(lines.empty());
    for (const TOptionSpec& option : verb.Options) {
      EXPECT_NE(page.find(option.Name), std::string::npos) << option.Name << " in the manual page";
      EXPECT_TRUE(std::regex_search(lines, std::regex(option.Name + "[^-a-z]")))
          << option.Name << " in the usage";
      if (option.Choices.empty()) continue;
      EXPECT_NE(lines.find(option.Name + " " + Join(option.Choices, "|")), std::string::npos)
          << option.Name << "'s values in the usage";
      EXPECT_NE(page.find(option.Name + "~" + Join(option.Choices, " | ")), std::string::npos)
          << option.Name << "'s values in the manual page's synopsis";
    }
  }
}

// The manual page made from a source page that cannot be read, or that asks for a list there is
// none of, is refused naming the file and the fault.
TEST(CliNames, AManualPageSourceThatFailsIsNamed) {
  const tolvane::testing::TTempDir dir;
  const std::string unknown = (dir / "unknown.1.in").string();
  tolvane::testing::WriteBytes(unknown,
                               ".TH X 1\n.\\\" @list method-synopsis\n.\\\" @list nothing\n");
  const std::string missing = (dir / "missing.1.in").string();
  struct TCase {
    std::string Path;
    std::string Message;
  };
  for (const TCase& c : {TCase{missing, missing + ": cannot open the manual page's source"},
                         TCase{unknown, unknown + ": no list named 'nothing'"}}) {
    const TRun run = RunTool({"--manual-page", c.Path});
    EXPECT_EQ(run.Status, kExitBadInput) << c.Path;
    EXPECT_EQ(run.Err, "tolvane-cli: " + c.Message + "\n");
    EXPECT_EQ(run.Out, "");
  }
}

}  // namespace
}  // namespace tolvane::cli
