// --fix: pins for improve, solve and bound, kept in every result and refused with a usage
// error when malformed or not fitting the problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "cli_json.h"
#include "cli_run.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "qap_test_support.h"

namespace tolvane::cli {
namespace {

const std::string kNug12 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug12.dat";

// nug12 with four pins: solve proves the optimum among the placements that keep them, improve
// and bound respect them, and each lists them as given.
TEST(FixOption, EveryVerbKeepsThePins) {
  const TQapInstance instance = testing::LoadQaplibInstance("nug12");
  // Element 1 on position 12, 5 on 1, 7 on 7 and 12 on 2, given in two options.
  const TFixedPairs pairs{{0, 11}, {4, 0}, {6, 6}, {11, 1}};
  const std::vector<std::string> fix{"--fix", "1:12,5:1", "--fix=7:7,12:2"};
  const std::string listed = "[[1,12],[5,1],[7,7],[12,2]]";

  std::vector<std::string> solve{"solve", kNug12, "--json", "--quiet"};
  solve.insert(solve.end(), fix.begin(), fix.end());
  const TRun solved = RunTool(solve);
  ASSERT_EQ(solved.Status, 0) << solved.Err;
  const TJsonLine proof(solved.Out);
  EXPECT_EQ(proof["fixed"].dump(), listed);
  EXPECT_EQ(proof.Text("proven"), "true");
  const std::vector<int> proven = proof.Placement(12);
  EXPECT_TRUE(KeepsFixedPairs(proven, pairs));
  // Twice L is the objective: the pinned optimum, found with or without the proof's help.
  const std::int64_t optimum =
      testing::BruteForceObjective(instance, PinnedPositions(pairs, instance.Size));
  EXPECT_EQ(QapObjective(instance, proven), optimum);
  EXPECT_EQ(proof.Text("l_final"), QapLengthText(optimum));
  // Pinning costs: nug12's free optimum is L = 289.
  EXPECT_GT(optimum, 578);

  std::vector<std::string> improve{"improve", kNug12, "--json", "--iterations", "3000"};
  improve.insert(improve.end(), fix.begin(), fix.end());
  const TRun improved = RunTool(improve);
  ASSERT_EQ(improved.Status, 0) << improved.Err;
  const TJsonLine search(improved.Out);
  EXPECT_EQ(search["fixed"].dump(), listed);
  EXPECT_TRUE(KeepsFixedPairs(search.Placement(12), pairs));
  EXPECT_GE(QapObjective(instance, search.Placement(12)), optimum);

  std::vector<std::string> bound{"bound", kNug12, "--json"};
  bound.insert(bound.end(), fix.begin(), fix.end());
  const TRun bounded = RunTool(bound);
  ASSERT_EQ(bounded.Status, 0) << bounded.Err;
  const TJsonLine lower(bounded.Out);
  EXPECT_EQ(lower["fixed"].dump(), listed);
  EXPECT_LE(2 * lower["lower_bound"].get<double>(), static_cast<double>(optimum));
  // A pinned bound is a bound of fewer placements: never below the free one.
  const TRun free = RunTool({"bound", kNug12, "--json"});
  EXPECT_GE(lower["lower_bound"].get<double>(), TJsonLine(free.Out)["lower_bound"].get<double>());

  // The text form names them too.
  const TRun text = RunTool({"bound", kNug12, "--fix", "1:12,5:1"});
  EXPECT_NE(text.Out.find("Fixed: 1:12, 5:1\n"), std::string::npos) << text.Out;
}

TEST(FixOption, BadPinsAreUsageErrors) {
  struct TCase {
    const char* Verb;
    const char* Fix;
    const char* Message;
  };
  const TCase cases[] = {
      {"bound", "13:1",
       "--fix: "
       "%s"
       ": fixed pair 13:1: element 13 is outside 1 .. 12"},
      {"solve", "1:13",
       "--fix: "
       "%s"
       ": fixed pair 1:13: position 13 is outside 1 .. 12"},
      {"improve", "1:2,3:2", "--fix: fixed pairs 1:2 and 3:2 both take position 2"},
      {"bound", "4:1,4:2", "--fix: fixed pairs 4:1 and 4:2 pin element 4 twice"},
      {"solve", "0:1", "takes pairs E:P of whole numbers from 1, separated by commas, not '0:1'"},
      {"improve", "1:2,", "not '1:2,'"},
      {"bound", "1-2", "not '1-2'"},
      {"bound", "1:2:3", "not '1:2:3'"},
      {"bound", "99999999999:1", "not '99999999999:1'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Verb) + " --fix " + c.Fix);
    const TRun run = RunTool({c.Verb, kNug12, "--fix", c.Fix, "--json"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    std::string message = c.Message;
    if (const auto at = message.find("%s"); at != std::string::npos) {
      message.replace(at, 2, kNug12);
    }
    EXPECT_NE(run.Err.find(message), std::string::npos) << run.Err;
  }
}

}  // namespace
}  // namespace tolvane::cli
