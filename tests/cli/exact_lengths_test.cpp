// improve and solve print every length from its exact objective, in text and JSON alike, even
// where the doubled length is odd and past what a double holds (2^53).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cli_json.h"
#include "cli_run.h"
#include "io/qaplib_text.h"
#include "problem/qap_instance.h"
#include "qap_test_support.h"
#include "test_problems.h"

namespace tolvane::cli {
namespace {

// n = 10, both matrices asymmetric, C near 2^31 and D near 10^5. Every entry of C is even but
// C[0][0], and every diagonal entry of D is odd, so every placement's objective is odd (its L
// ends in .5), and every one lies above 2^54.
TQapInstance OddHugeInstance() {
  const int n = 10;
  std::mt19937_64 random(23);
  TQapInstance instance;
  instance.Size = n;
  for (int k = 0; k < n * n; ++k) {
    instance.Connections.push_back(2147483646 - 2 * static_cast<std::int64_t>(random() % 500));
    instance.Distances.push_back(100000 - static_cast<std::int64_t>(random() % 1000));
  }
  instance.Connections[0] += 1;
  for (int k = 0; k < n; ++k) instance.Distances[instance.Index(k, k)] |= 1;
  return instance;
}

std::string TextLine(const std::string& out, const std::string& label) {
  const std::size_t at = out.find(label + ": ");
  if (at == std::string::npos) return "<missing>";
  const std::size_t from = at + label.size() + 2;
  return out.substr(from, out.find_first_of(" \n", from) - from);
}

TEST(ExactLengths, ImproveAndSolvePrintOddHalvesPastTwoToThe53Exactly) {
  const TQapInstance instance = OddHugeInstance();
  testing::TTempDir dir;
  const std::string file = (dir / "odd.txt").string();
  testing::WriteBytes(dir / "odd.txt", FormatQaplibText(instance));
  const std::string initial =
      testing::LengthText128(testing::Objective128(instance, testing::IdentityPlacement(10)));
  ASSERT_GT(testing::Objective128(instance, testing::IdentityPlacement(10)),
            testing::TInt128{1} << 54);

  const std::vector<std::vector<std::string>> commands = {
      {"improve", file, "--iterations", "2000"},
      {"solve", file, "--threads", "1"},
  };
  for (const std::vector<std::string>& command : commands) {
    std::vector<std::string> json = command;
    json.emplace_back("--json");
    const TRun asJson = RunTool(json);
    ASSERT_EQ(asJson.Status, 0) << command[0] << ": " << asJson.Err;
    const TJsonLine line(asJson.Out);
    const std::vector<int> placement = line.Placement(10);
    ASSERT_TRUE(IsPlacement(instance, placement)) << command[0];
    const std::string final = testing::LengthText128(testing::Objective128(instance, placement));
    ASSERT_EQ(final.substr(final.size() - 2), ".5");
    EXPECT_EQ(line.Text("l_initial"), initial) << command[0];
    EXPECT_EQ(line.Text("l_final"), final) << command[0];

    const TRun asText = RunTool(command);
    ASSERT_EQ(asText.Status, 0) << command[0] << ": " << asText.Err;
    EXPECT_EQ(TextLine(asText.Out, "L initial"), initial) << command[0];
    EXPECT_EQ(TextLine(asText.Out, "L final"), final) << command[0];
    // The bound both print is the same exact number in text and JSON.
    EXPECT_EQ(TextLine(asText.Out, "Lower bound"), line.Text("lower_bound")) << command[0];
  }
}

}  // namespace
}  // namespace tolvane::cli
