#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bound/lower_bound.h"
#include "cli_json.h"
#include "cli_run.h"
#include "io/data_file.h"
#include "io/qaplib_text.h"
#include "problem/qap_instance.h"
#include "qap_test_support.h"
#include "test_problems.h"

namespace tolvane::cli {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

const std::string kNug12 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug12.dat";

class ImproveCommand : public ::testing::Test {
 protected:
  TTempDir dir_;
};

// The JSON holds every figure, l_final is the true length of the pairs, and nug12's known
// optimum (578, so L = 289) is reached within the iteration budget.
TEST_F(ImproveCommand, JsonGivesTheImprovedPlacementWithItsTrueLength) {
  const TRun run = RunTool({"improve", kNug12, "--json", "--iterations", "30000", "--seed", "4"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1);
  const TJsonLine json(run.Out);
  const std::pair<const char*, const char*> figures[] = {{"n", "12"},
                                                         {"l_initial", "362"},
                                                         {"l_ordered", "373"},
                                                         {"l_final", "289"},
                                                         {"lower_bound", "247"},
                                                         {"optimal", "false"},
                                                         {"iterations", "30000"},
                                                         {"seed", "4"}};
  for (const auto& [key, text] : figures) EXPECT_EQ(json.Text(key), text) << key;
  EXPECT_NE(json.Text("seconds"), "<missing>");

  std::ifstream file(kNug12);
  std::stringstream text;
  text << file.rdbuf();
  const TQapInstance instance = QapInstanceFromProblem(*ParseQaplibText(text.str()));
  ASSERT_EQ(json["pairs"].size(), 12u);
  const std::vector<int> placement = json.Placement(12);
  ASSERT_TRUE(IsPlacement(instance, placement));
  EXPECT_EQ(QapLength(instance, placement), 289);
}

TEST_F(ImproveCommand, SameSeedAndIterationsGiveTheSameResult) {
  const std::vector<std::string> args = {"improve", kNug12, "--json", "--iterations=500"};
  const TRun first = RunTool(args);
  const TRun second = RunTool(args);
  ASSERT_EQ(first.Status, 0) << first.Err;
  const TJsonLine one(first.Out);
  const TJsonLine two(second.Out);
  EXPECT_EQ(one["pairs"], two["pairs"]);
  EXPECT_EQ(one.Text("l_final"), two.Text("l_final"));
}

// A problem whose bound is tight: the search stops as soon as it reaches the bound and says
// that the result is optimal. With every distance equal all placements are optimal.
TEST_F(ImproveCommand, TextReportsOptimalWhenTheBoundIsReached) {
  const auto path = dir_ / "flat.txt";
  WriteBytes(path, "3\n0 1 2\n1 0 3\n2 3 0\n\n0 5 5\n5 0 5\n5 5 0\n");
  const TRun run = RunTool({"improve", path.string(), "--seconds", "30"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("L initial: 30\nL ordered: 30\n"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("L final: 30\nLower bound: 30 (L final is optimal)\nBound by: "
                         "Gilmore-Lawler\nIterations: 0\n"),
            std::string::npos)
      << run.Out;
  EXPECT_EQ(TJsonLine(RunTool({"improve", path.string(), "--json"}).Out).Text("optimal"), "true");
}

// Where the pins leave few free elements the search is a proof: it ends at once, however long
// its limit, with the optimum (brute force's) and the bound equal to it.
TEST_F(ImproveCommand, FewFreeElementsAreProvenAtOnce) {
  const TQapInstance instance = testing::RandomQapInstance(7, 31, 20, false, false, true);
  const auto path = dir_ / "seven.txt";
  WriteBytes(path, FormatQaplibText(instance));
  const std::int64_t optimum = testing::BruteForceObjective(instance, {-1, 4, -1, -1, 0, -1, -1});
  const TRun run =
      RunTool({"improve", path.string(), "--fix", "2:5,5:1", "--seconds", "600", "--json"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TJsonLine json(run.Out);
  EXPECT_EQ(json.Text("optimal"), "true");
  EXPECT_EQ(json.Text("l_final"), QapLengthText(optimum));
  EXPECT_EQ(json.Text("lower_bound"), QapLengthText(optimum));
  EXPECT_EQ(json.Text("bound_method"), "\"proof\"");
}

TEST_F(ImproveCommand, TextListsEveryElementWithItsPosition) {
  const TRun run = RunTool({"improve", kNug12, "--iterations", "2000"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::regex layout(
      "Elements: 12\nL initial: 362\nL ordered: 373\nElement  Position\n"
      "(( {6}\\d| {5}\\d\\d)  ( {7}\\d| {6}\\d\\d)\n){12}"
      "L final: \\d+(\\.5)?\nLower bound: 247 \\(L final is at most [0-9.]+ % above the "
      "optimum\\)\nBound by: Gilmore-Lawler\nIterations: 2000\nSeconds: \\d+\\.\\d{3}\n");
  EXPECT_TRUE(std::regex_match(run.Out, layout)) << run.Out;
}

// Each method on nug12 and nug20 (L is half the objective: Gilmore-Lawler 493 and 2057, the
// projected eigenvalue bound 469 and 2190, each raised to the next whole L since every L of
// these symmetric problems with zero diagonals is whole; the quadratic programming bound at most
// 480 on nug12 and above 2190 on nug20 within a second; the doubly nonnegative one never above the
// optimum 289); best, the default, takes the highest within its second and names it.
TEST(BoundCommand, PrintsTheBoundOfEachMethod) {
  const std::string nug20 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug20.dat";
  EXPECT_EQ(RunTool({"bound", kNug12, "--method", "glb", "--json"}).Out,
            "{\"n\": 12, \"lower_bound\": 247, \"bound_method\": \"glb\"}\n");
  EXPECT_EQ(RunTool({"bound", kNug12, "--method", "glb"}).Out,
            "Elements: 12\nLower bound: 247\nBound by: Gilmore-Lawler\n");
  struct TCase {
    std::string File;
    const char* Method;
    const char* Output;
  };
  const TCase cases[] = {
      {kNug12, "eigen", "Lower bound: 235\nBound by: projected eigenvalue\n"},
      {nug20, "glb", "Lower bound: 1029\nBound by: Gilmore-Lawler\n"},
      {nug20, "eigen", "Lower bound: 1095\nBound by: projected eigenvalue\n"},
      {nug20, "qpb", "Bound by: quadratic programming\n"},
      {kNug12, "dnn", "Bound by: doubly nonnegative relaxation\n"},
  };
  for (const TCase& c : cases) {
    const TRun run = RunTool({"bound", c.File, "--method", c.Method});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(c.Output), std::string::npos) << c.Method << "\n" << run.Out;
  }
  // Which bound is highest after the second depends on the machine and its load (a slow
  // build on a busy machine may not take the time-taking ones past the quick ones): the best
  // is at least the quick ones, at most the optimum, and names the bound that gave it.
  for (const auto& [file, glb, eigen, optimum] :
       {std::tuple{std::string(kNug12), 247.0, 235.0, 289.0},
        std::tuple{nug20, 1029.0, 1095.0, 1285.0}}) {
    const TJsonLine best(RunTool({"bound", file, "--json"}).Out);
    const double bound = best["lower_bound"].get<double>();
    EXPECT_GE(bound, std::max(glb, eigen)) << file;
    EXPECT_LE(bound, optimum) << file;
    const std::string method = best["bound_method"].get<std::string>();
    if (method == "glb" || method == "eigen") {
      EXPECT_EQ(bound, method == "glb" ? glb : eigen) << file;
    } else {
      const TBoundMethodInfo* rising = BoundMethodInfoNamed(method);
      EXPECT_TRUE(rising != nullptr && rising->Rises) << method;
    }
  }
  const TJsonLine quadratic(RunTool({"bound", nug20, "--method", "qpb", "--json"}).Out);
  EXPECT_GT(quadratic["lower_bound"].get<double>(), 1095);
  EXPECT_LE(quadratic["lower_bound"].get<double>(), 1285);
  const TJsonLine doubly(RunTool({"bound", kNug12, "--method", "dnn", "--json"}).Out);
  EXPECT_LE(doubly["lower_bound"].get<double>(), 289);
  const TRun unknown = RunTool({"bound", kNug12, "--method", "sdp"});
  EXPECT_EQ(unknown.Status, 2);
  std::string names;
  for (const std::string& name : BoundMethodNames()) names += (names.empty() ? "" : ",") + name;
  EXPECT_NE(unknown.Err.find("--method: sdp not in {" + names + "}"), std::string::npos)
      << unknown.Err;
}

TEST(ImproveAndBound, BadInputIsOneLineNamingTheFileAndExitOne) {
  TTempDir dir;
  const auto bad = dir / "bad.txt";
  WriteBytes(bad, "3 2147483648");
  for (const std::string verb : {"improve", "bound"}) {
    for (const auto& [path, problem] :
         {std::pair{bad.string(), std::string("outside 0 .. 2147483647")},
          std::pair{(dir / "none.dat").string(), std::string("No such file or directory")}}) {
      const TRun run = RunTool({verb, path});
      EXPECT_EQ(run.Status, 1) << verb;
      EXPECT_EQ(run.Out, "");
      EXPECT_EQ(run.Err.rfind("tolvane-cli: ", 0), 0u) << run.Err;
      EXPECT_NE(run.Err.find(path), std::string::npos) << run.Err;
      EXPECT_NE(run.Err.find(problem), std::string::npos) << run.Err;
      EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    }
  }
}

struct TUsageCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string ErrorPart;
};

void PrintTo(const TUsageCase& c, std::ostream* os) { *os << c.Name; }

class ImproveUsage : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(ImproveUsage, PrintsTheProblemAndUsageAndExitsTwo) {
  const TRun run = RunTool(GetParam().Args);
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Out, "");
  EXPECT_NE(run.Err.find(GetParam().ErrorPart), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("usage: tolvane-cli"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("improve FILE"), std::string::npos) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Args, ImproveUsage,
    ::testing::Values(
        TUsageCase{"NoFile", {"improve"}, "improve takes one FILE"},
        TUsageCase{"SolutionOfTwoFiles",
                   {"improve", "a", "b", "--sln", "s"},
                   "--sln needs exactly one FILE"},
        TUsageCase{"ThreadsZero", {"improve", "a", "--threads", "0"}, "not '0'"},
        TUsageCase{"ThreadsTooMany", {"improve", "a", "--threads", "5000"}, "not '5000'"},
        TUsageCase{"BoundNoFile", {"bound"}, "bound takes one FILE"},
        TUsageCase{"BoundThreadsZero", {"bound", "a", "--threads", "0"}, "not '0'"},
        TUsageCase{
            "BoundOption", {"bound", "a", "--iterations", "1"}, "unknown option --iterations"},
        TUsageCase{"SecondsZero", {"improve", "a", "--seconds", "0"}, "not '0'"},
        TUsageCase{"SecondsText", {"improve", "a", "--seconds=fast"}, "fast is not a number"},
        TUsageCase{"SecondsNan", {"improve", "a", "--seconds", "nan"}, "nan is not a number"},
        TUsageCase{"SecondsTooMany", {"improve", "a", "--seconds", "1e9"}, "not '1e9'"},
        TUsageCase{
            "SecondsNotFinite", {"improve", "a", "--seconds", "inf"}, "inf is not a finite number"},
        TUsageCase{"SecondsTwice",
                   {"improve", "a", "--seconds", "1", "--seconds=2"},
                   "option --seconds given twice"},
        TUsageCase{"IterationsZero", {"improve", "a", "--iterations", "0"}, "not '0'"},
        TUsageCase{"IterationsNegative", {"improve", "a", "--iterations", "-5"}, "not '-5'"},
        TUsageCase{"IterationsFraction", {"improve", "a", "--iterations", "2.5"}, "not '2.5'"},
        TUsageCase{"SeedText", {"improve", "a", "--seed", "x1"}, "not 'x1'"},
        TUsageCase{"MissingValue", {"improve", "a", "--seed"}, "--seed needs a value"},
        TUsageCase{"BothBudgets",
                   {"improve", "a", "--seconds", "1", "--iterations", "5"},
                   "either --seconds or --iterations"}),
    [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace tolvane::cli
