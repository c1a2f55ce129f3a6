#include "io/cell_block.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

struct TCellCase {
  const char* Name;
  std::string Text;
  TCellRows Rows;
};

void PrintTo(const TCellCase& c, std::ostream* os) { *os << c.Name; }

class CellRows : public ::testing::TestWithParam<TCellCase> {};

TEST_P(CellRows, AreReadFromText) { EXPECT_EQ(ParseCellRows(GetParam().Text), GetParam().Rows); }

const TCellRows kTwoByTwo = {{"1", "2"}, {"3", "4"}};

INSTANTIATE_TEST_SUITE_P(
    Texts, CellRows,
    ::testing::Values(
        TCellCase{"TabsLf", "1\t2\n3\t4\n", kTwoByTwo},
        TCellCase{"TabsCrlfNoLastLineEnd", "1\t2\r\n3\t4", kTwoByTwo},
        TCellCase{"TrailingTabs", "1\t2\t\r\n3\t4\t\r\n", kTwoByTwo},
        TCellCase{"OnlyOneTrailingTabIsDropped", "1\t\t\n", {{"1", ""}}},
        TCellCase{"EmptyLastLines", "1\t2\r\n3\t4\r\n\r\n \t \n", kTwoByTwo},
        TCellCase{"EmptyLineInside", "1\n\n3\n", {{"1"}, {}, {"3"}}},
        TCellCase{"SpacesOnlyLineInside", "1\n   \n3\n", {{"1"}, {}, {"3"}}},
        TCellCase{"Semicolons", "1;2\n3; 4;\n", kTwoByTwo},
        TCellCase{"TabsBeforeSemicolons", "1;2\t3\n", {{"1;2", "3"}}},
        TCellCase{"RunsOfSpaces", "  1   2\n3 4  \n", kTwoByTwo},
        TCellCase{"EmptyCellsBetweenTabs", "1\t\t3\n", {{"1", "", "3"}}},
        TCellCase{"EmptyCellsBetweenSemicolons", ";2;;4\n", {{"", "2", "", "4"}}},
        TCellCase{"TextKeptAsTyped", "x\t-0\t$1F\n", {{"x", "-0", "$1F"}}},
        // A spreadsheet in a Russian locale writes 1 234 with a no-break space (U+00A0): it
        // stays inside a cell and goes at its ends, as other Unicode spaces (U+3000) do.
        TCellCase{"NoBreakSpaces",
                  "\xC2\xA0"
                  "1\xC2\xA0"
                  "234\xC2\xA0\t\xE3\x80\x80"
                  "5\n",
                  {{"1\xC2\xA0"
                    "234",
                    "5"}}},
        TCellCase{"CyrillicKept", "да\tнет\n", {{"да", "нет"}}},
        TCellCase{"LoneCarriageReturnsAreSpace", "1\r\t2\r\r\n", {{"1", "2"}}},
        TCellCase{"BrokenUtf8KeptAsItIs", "\xC2\t\xE3\x80\n", {{"\xC2", "\xE3\x80"}}},
        TCellCase{"OneCell", "42", {{"42"}}}, TCellCase{"Nothing", "", {}},
        // Quoted as spreadsheets quote: read whole between the quotes.
        TCellCase{
            "QuotedTabsAndLineEnds", "\"a\tb\"\t\"c\r\nd\"\n5\n", {{"a\tb", "c\r\nd"}, {"5"}}},
        TCellCase{"QuotedBlanksKept", " \"12 \"\t\" 3\" \r\n", {{"12 ", " 3"}}},
        TCellCase{"DoubledQuotes", "\"say \"\"hi\"\"\"\t1\n", {{"say \"hi\"", "1"}}},
        TCellCase{"TextAfterTheClosingQuote", "\"a\"b \t1\n", {{"ab", "1"}}},
        TCellCase{"QuotedEmptyLastCell", "1\t\"\"\n", {{"1", ""}}},
        TCellCase{"QuotedSemicolonsAndSpaces",
                  "\"1;2\"\n\"3 4\";5\n6 \"7 8\"\n",
                  {{"1;2"}, {"3 4", "5"}, {"6", "7 8"}}},
        TCellCase{"UnclosedQuoteIsText", "\"12\t3\n4\n", {{"\"12", "3"}, {"4"}}},
        TCellCase{"QuoteInsideIsText", "12\"3\t4\"\n", {{"12\"3", "4\""}}},
        TCellCase{"OnlyLineEnds", "\r\n\n\r\n", {}}),
    [](const auto& test) { return std::string(test.param.Name); });

// Blocks whose cells hold what separates cells: copied and pasted back, every cell as it was.
class CellRowsRoundTrip : public ::testing::TestWithParam<TCellRows> {};

TEST_P(CellRowsRoundTrip, ReadsBackWhole) {
  EXPECT_EQ(ParseCellRows(FormatCellRows(GetParam())), GetParam()) << FormatCellRows(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Blocks, CellRowsRoundTrip,
                         ::testing::Values(TCellRows{{"12 ", "13"}}, TCellRows{{" 5", "\xC2\xA0"}},
                                           TCellRows{{"a\tb", "c\nd", ""}},
                                           TCellRows{{"1", "", ""}}, TCellRows{{"\"q\"", "x\"y"}},
                                           TCellRows{{"1;2"}}, TCellRows{{"a b"}}, TCellRows{{""}},
                                           TCellRows{{" "}}, TCellRows{{"\r\n"}},
                                           TCellRows{{"x"}, {}, {"y"}}));

TEST(CellRows, FormatThenParseGivesTheSameBlock) {
  const TCellRows block = {{"12", "13", "14"}, {"22", "", "24"}, {"a b", "-1", "$1F"}};
  const std::string text = FormatCellRows(block);
  EXPECT_EQ(text, "12\t13\t14\n22\t\t24\na b\t-1\t$1F\n");
  EXPECT_EQ(ParseCellRows(text), block);
}

}  // namespace
}  // namespace tolvane
