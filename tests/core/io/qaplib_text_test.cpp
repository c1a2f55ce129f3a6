#include "io/qaplib_text.h"

#include <gtest/gtest.h>

#include "test_problems.h"

namespace tolvane {
namespace {

TEST(ParseQaplibText, ReadsCountThenBothMatrices) {
  const auto problem = ParseQaplibText("  3\n\n0 3 1\n3 0 0\n1 0 0\n\r\n0 1 4\t1 0 2 4 2 65535\n");
  ASSERT_TRUE(problem) << problem.Message();
  EXPECT_EQ(problem->GridSize, 4);
  EXPECT_EQ(testing::RowsOf(problem->MatrixC, 3),
            (testing::TRows{{0, 3, 1}, {3, 0, 0}, {1, 0, 0}}));
  EXPECT_EQ(testing::RowsOf(problem->MatrixD, 3),
            (testing::TRows{{0, 1, 4}, {1, 0, 2}, {4, 2, 65535}}));
}

struct TBadText {
  const char* Name;
  std::string Text;
  std::string ErrorPart;
};

class BadQaplibText : public ::testing::TestWithParam<TBadText> {};

TEST_P(BadQaplibText, IsRefusedWithReason) {
  const auto parsed = ParseQaplibText(GetParam().Text);
  const std::string& error = parsed.Message();
  EXPECT_FALSE(parsed);
  EXPECT_NE(error.find(GetParam().ErrorPart), std::string::npos) << error;
}

const std::string kNines(18, '9');

// n = 3 followed by count zeros.
std::string ThreeWithZeros(int count) {
  std::string text = "3";
  for (int k = 0; k < count; ++k) text += " 0";
  return text;
}

void PrintTo(const TBadText& c, std::ostream* os) { *os << c.Name; }

INSTANTIATE_TEST_SUITE_P(
    Faults, BadQaplibText,
    ::testing::Values(
        TBadText{"Empty", "", "no values"}, TBadText{"Blank", " \n\t ", "no values"},
        TBadText{"CountTwo", "2 0 0 0 0 0 0 0 0", "outside 3 .. 50"},
        TBadText{"CountFiftyOne", "51", "outside 3 .. 50"},
        TBadText{"CountNegative", "-3", "outside 3 .. 50"},
        TBadText{"CountHuge", kNines, "outside 3 .. 50"},
        TBadText{"CountLetters", "x 0", "the element count: 'x' is not an integer"},
        TBadText{"Letters", "3 0 x 1",
                 "matrix A (connections), row 1, column 2: 'x' is not an integer"},
        TBadText{"Decimal", "3 1.5", "is not an integer"},
        TBadText{"LoneSign", "3 -", "is not an integer"},
        TBadText{"EntryTooLarge", "3 65536",
                 "matrix A (connections), row 1, column 1: 65536 is outside 0 .. 65535"},
        TBadText{"EntryNegative", "3 0 0 0 -1",
                 "matrix A (connections), row 2, column 1: -1 is outside 0 .. 65535"},
        TBadText{"DistanceTooLarge", ThreeWithZeros(13) + " 70000",
                 "matrix B (distances), row 2, column 2: 70000 is outside 0 .. 65535"},
        TBadText{"LastDistanceLetters", ThreeWithZeros(17) + " y",
                 "matrix B (distances), row 3, column 3: 'y' is not an integer"},
        TBadText{"EntryHuge", "3 " + kNines, "is outside 0 .. 65535"},
        TBadText{"TooFew", "3 1 2 3", "wrong number of values: 4 where n = 3 needs 19"},
        TBadText{"TooMany", ThreeWithZeros(19), "more values than the 19"},
        TBadText{"TooManyAndOutOfRange", ThreeWithZeros(18) + " 70000", "more values than the 19"}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(QaplibText, FormatParsesBackToSameMatrices) {
  for (const int n : {3, 12, 50}) {
    const TProblem problem = testing::RandomProblem(n, static_cast<unsigned>(n));
    const auto parsed = ParseQaplibText(FormatQaplibText(problem));
    ASSERT_TRUE(parsed) << parsed.Message();
    EXPECT_EQ(testing::RowsOf(parsed->MatrixC, n), testing::RowsOf(problem.MatrixC, n));
    EXPECT_EQ(testing::RowsOf(parsed->MatrixD, n), testing::RowsOf(problem.MatrixD, n));
  }
}

TEST(LooksLikeText, TellsTextFromDataFiles) {
  EXPECT_TRUE(LooksLikeText("12\n 3 4\t5\r\n"));
  EXPECT_FALSE(LooksLikeText(std::string("\x05\x00", 2)));
  EXPECT_FALSE(LooksLikeText("caf\xC3\xA9"));
}

}  // namespace
}  // namespace tolvane
