// improve at the largest sizes and entries, with threads, several files and a solution file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "problem/qap_instance.h"
#include "test_problems.h"

namespace tolvane::cli {
namespace {

__extension__ using TInt128 = __int128;

using testing::TTempDir;
using testing::WriteBytes;

constexpr std::int64_t kTop = 2147483647;  // 2^31 - 1

// QAPLIB text: C in 0 .. maxC, D in top - spread .. top, neither symmetric.
std::string LargeText(int n, std::int64_t maxC, std::int64_t spread, std::vector<std::int64_t>& c,
                      std::vector<std::int64_t>& d) {
  std::mt19937_64 random(17);
  c.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
  d.assign(c.size(), 0);
  for (auto& v : c) v = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(maxC + 1));
  for (auto& v : d)
    v = kTop - static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(spread + 1));
  std::ostringstream text;
  text << n << "\n";
  for (const auto* m : {&c, &d}) {
    for (std::size_t k = 0; k < m->size(); ++k) {
      text << (*m)[k] << ((k + 1) % static_cast<std::size_t>(n) == 0 ? "\n" : " ");
    }
  }
  return text.str();
}

std::string Field(const std::string& json, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(json, match, std::regex("\"" + key + "\": ([-0-9.]+)"))) return "";
  return match[1];
}

// Positions counted from 0 of the pairs [[element, position], ...] counted from 1.
std::vector<int> Placement(const std::string& json, int n) {
  std::vector<int> placement(static_cast<std::size_t>(n), -1);
  const std::regex pair(R"(\[(\d+), (\d+)\])");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), pair); it != std::sregex_iterator();
       ++it) {
    placement[static_cast<std::size_t>(std::stoi((*it)[1]) - 1)] = std::stoi((*it)[2]) - 1;
  }
  return placement;
}

std::string LengthText128(TInt128 objective) {
  TInt128 whole = objective / 2;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
    whole /= 10;
  } while (whole > 0);
  return objective % 2 != 0 ? digits + ".5" : digits;
}

TEST(ImproveAtScale, PrintsExactLengthsAtN256WithEntriesNearTheTop) {
  TTempDir dir;
  const int n = 256;
  std::vector<std::int64_t> c, d;
  WriteBytes(dir / "big.txt", LargeText(n, 8191, 4096, c, d));
  const TRun run = RunTool(
      {"improve", (dir / "big.txt").string(), "--iterations", "40", "--threads", "2", "--json"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<int> p = Placement(run.Out, n);
  TInt128 objective = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      objective += static_cast<TInt128>(c[static_cast<std::size_t>(i * n + j)]) *
                   d[static_cast<std::size_t>(p[static_cast<std::size_t>(i)] * n +
                                              p[static_cast<std::size_t>(j)])];
    }
  }
  ASSERT_GT(objective, TInt128{1} << 58);  // far beyond what a double holds exactly
  EXPECT_EQ(Field(run.Out, "l_final"), LengthText128(objective));
}

TEST(ImproveAtScale, RefusesAProblemWhoseSumsCouldOverflow) {
  TTempDir dir;
  std::vector<std::int64_t> c, d;
  WriteBytes(dir / "huge.txt", LargeText(64, kTop, 1000, c, d));
  for (const char* verb : {"improve", "bound"}) {
    const TRun run = RunTool({verb, (dir / "huge.txt").string()});
    EXPECT_EQ(run.Status, 1) << verb;
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find((dir / "huge.txt").string() + ": the numbers are too large"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  }
}

TEST(ImproveAtScale, ThreadsGiveTheSameResultForTheSameSeedAndIterations) {
  const std::string nug12 = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug12.dat";
  for (const char* threads : {"1", "2", "3"}) {
    const std::vector<std::string> args = {
        "improve", nug12, "--iterations", "20000", "--seed", "3", "--threads", threads, "--json"};
    const TRun first = RunTool(args);
    const TRun second = RunTool(args);
    ASSERT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(Placement(first.Out, 12), Placement(second.Out, 12)) << threads;
    EXPECT_EQ(Field(first.Out, "l_final"), Field(second.Out, "l_final")) << threads;
    EXPECT_EQ(Field(first.Out, "iterations"), "20000");
  }
}

TEST(ImproveAtScale, SeveralFilesGiveJsonLinesAndTheSolutionFileIsQaplibs) {
  const std::string data = std::string(TOLVANE_TEST_DATA) + "/qaplib/";
  const TRun batch = RunTool({"improve", data + "nug12.dat", data + "had12.dat",
                              data + "chr12a.dat", "--iterations", "3000", "--json"});
  ASSERT_EQ(batch.Status, 0) << batch.Err;
  std::istringstream lines(batch.Out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    EXPECT_EQ(Field(line, "n"), "12");
  }
  EXPECT_EQ(count, 3);

  TTempDir dir;
  const auto sln = dir / "nug12.sln";
  const TRun run = RunTool(
      {"improve", data + "nug12.dat", "--iterations", "3000", "--sln", sln.string(), "--json"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<int> p = Placement(run.Out, 12);
  std::string expected = "12 " + std::to_string(std::stoll(Field(run.Out, "l_final")) * 2) + "\n";
  for (std::size_t i = 0; i < p.size(); ++i) {
    expected += std::to_string(p[i] + 1) + (i + 1 == p.size() ? "\n" : " ");
  }
  EXPECT_EQ(testing::ReadBytes(sln), expected);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"nug12.sln"});  // no temporary left

  // A solution file that cannot be written is reported, after the result.
  const TRun blocked = RunTool({"improve", data + "nug12.dat", "--iterations", "100", "--sln",
                                (dir / "no" / "such" / "x.sln").string()});
  EXPECT_EQ(blocked.Status, 1);
  EXPECT_NE(blocked.Out.find("L final"), std::string::npos);
  EXPECT_NE(blocked.Err.find("x.sln: cannot write the solution"), std::string::npos) << blocked.Err;
}

}  // namespace
}  // namespace tolvane::cli
