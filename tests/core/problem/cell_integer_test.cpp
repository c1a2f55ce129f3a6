// The integer conversion rule of cell text, and the low-16-bit rule of matrix entries.
#include "problem/cell_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {
namespace {

struct TConversionCase {
  std::string Text;
  std::optional<std::int32_t> Expected;
};

void PrintTo(const TConversionCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class CellTextToIntTest : public testing::TestWithParam<TConversionCase> {};

TEST_P(CellTextToIntTest, ConvertsWholeText) {
  EXPECT_EQ(CellTextToInt(GetParam().Text), GetParam().Expected);
}

constexpr std::optional<std::int32_t> kFails = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, CellTextToIntTest,
    testing::Values(
        // Plain decimals, leading zeros never octal.
        TConversionCase{"0", 0}, TConversionCase{"12", 12}, TConversionCase{"012", 12},
        TConversionCase{"0009", 9},
        // Leading spaces are skipped; only spaces.
        TConversionCase{" 12", 12}, TConversionCase{"   -7", -7}, TConversionCase{"\t12", kFails},
        // Signs directly before the number.
        TConversionCase{"+5", 5}, TConversionCase{"-5", -5}, TConversionCase{"+", kFails},
        TConversionCase{"-", kFails}, TConversionCase{"- 5", kFails},
        TConversionCase{"+-5", kFails}, TConversionCase{"--5", kFails},
        // The text must end right after the digits.
        TConversionCase{"12 ", kFails}, TConversionCase{"12\t", kFails},
        TConversionCase{"1.5", kFails}, TConversionCase{"1,5", kFails},
        TConversionCase{"abc", kFails}, TConversionCase{"12a", kFails}, TConversionCase{"", kFails},
        TConversionCase{"   ", kFails}, TConversionCase{std::string("1\0", 2), kFails},
        // Hexadecimal with each prefix, both letter cases.
        TConversionCase{"$A", 10}, TConversionCase{"$a", 10}, TConversionCase{"x1f", 31},
        TConversionCase{"X1F", 31}, TConversionCase{"0x1F", 31}, TConversionCase{"0X1f", 31},
        TConversionCase{" $10", 16}, TConversionCase{"-$1", -1}, TConversionCase{"+$10", 16},
        TConversionCase{"-0x10", -16}, TConversionCase{"$", kFails}, TConversionCase{"0x", kFails},
        TConversionCase{"x", kFails}, TConversionCase{"$G", kFails}, TConversionCase{"$ 1", kFails},
        TConversionCase{"0x1F ", kFails}, TConversionCase{"00x1", kFails},
        TConversionCase{"$$1", kFails},
        // Hexadecimal: 32-bit two's complement, leading zeros do not count.
        TConversionCase{"$FFFFFFFF", -1}, TConversionCase{"$7FFFFFFF", 2147483647},
        TConversionCase{"$80000000", -2147483647 - 1},
        TConversionCase{"-$80000000", -2147483647 - 1}, TConversionCase{"$0000000000FFFFFFFF", -1},
        TConversionCase{"$100000000", kFails}, TConversionCase{"$1FFFFFFFF", kFails},
        // Decimal limits, sign included.
        TConversionCase{"2147483647", 2147483647}, TConversionCase{"2147483648", kFails},
        TConversionCase{"-2147483648", -2147483647 - 1}, TConversionCase{"-2147483649", kFails},
        TConversionCase{"4294967295", kFails},
        TConversionCase{"0000000000002147483647", 2147483647},
        TConversionCase{"99999999999999999999999", kFails},
        // Anything outside ASCII fails: a full-width digit, a Cyrillic letter, a no-break space.
        TConversionCase{"\xEF\xBC\x91", kFails}, TConversionCase{"\xD0\xA1", kFails},
        TConversionCase{"\xC2\xA0"
                        "1",
                        kFails},
        TConversionCase{"1\xC2\xA0", kFails}));

struct TEntryCase {
  std::string Text;
  std::uint16_t Expected;
};

void PrintTo(const TEntryCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class CellTextToEntryTest : public testing::TestWithParam<TEntryCase> {};

TEST_P(CellTextToEntryTest, KeepsLow16BitsOrZero) {
  EXPECT_EQ(CellTextToEntry(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CellTextToEntryTest,
                         testing::Values(TEntryCase{"65535", 65535}, TEntryCase{"65536", 0},
                                         TEntryCase{"65537", 1}, TEntryCase{"-1", 65535},
                                         TEntryCase{"-65535", 1}, TEntryCase{"$FFFFFFFF", 65535},
                                         TEntryCase{"-$1", 65535}, TEntryCase{"$12345678", 0x5678},
                                         TEntryCase{"4294967295", 0},
                                         TEntryCase{"2147483647", 65535},
                                         TEntryCase{"-2147483648", 0}, TEntryCase{"abc", 0},
                                         TEntryCase{"", 0}, TEntryCase{" 12", 12}));

struct TReadingCase {
  std::string Text;
  std::optional<std::uint16_t> Otherwise;  // what it reads as, when not what it writes
};

void PrintTo(const TReadingCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class CellReadsOtherwiseTest : public testing::TestWithParam<TReadingCase> {};

TEST_P(CellReadsOtherwiseTest, TellsTextThatReadsAsAnotherNumber) {
  EXPECT_EQ(CellReadsOtherwise(GetParam().Text), GetParam().Otherwise);
  // What it reads as is always what the rule gives.
  if (GetParam().Otherwise) {
    EXPECT_EQ(*GetParam().Otherwise, CellTextToEntry(GetParam().Text));
  }
}

constexpr std::optional<std::uint16_t> kAsWritten = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, CellReadsOtherwiseTest,
    testing::Values(
        // Read as written: decimals in range, in any form the rule takes, and blank cells.
        TReadingCase{"0", kAsWritten}, TReadingCase{"65535", kAsWritten},
        TReadingCase{" 12", kAsWritten}, TReadingCase{"+5", kAsWritten},
        TReadingCase{"012", kAsWritten}, TReadingCase{"-0", kAsWritten},
        TReadingCase{"$A", kAsWritten}, TReadingCase{"0xFFFF", kAsWritten},
        TReadingCase{"", kAsWritten}, TReadingCase{"   ", kAsWritten},
        // Out of range: the low 16 bits.
        TReadingCase{"-5", 65531}, TReadingCase{"70000", 4464}, TReadingCase{"65536", 0},
        TReadingCase{"-1", 65535}, TReadingCase{"$FFFFFFFF", 65535},
        // Not a number: 0.
        TReadingCase{"1.5", 0}, TReadingCase{"abc", 0}, TReadingCase{"12 ", 0},
        TReadingCase{"\t", 0}, TReadingCase{"4294967295", 0},
        TReadingCase{"1\xC2\xA0"
                     "234",
                     0}));

}  // namespace
}  // namespace tolvane
