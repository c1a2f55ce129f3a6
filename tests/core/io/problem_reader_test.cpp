#include "io/problem_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "io/data_file.h"
#include "test_problems.h"

namespace tolvane {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

// n = 3: C = [[0 2 0] ...], D likewise, in text.
const std::string kText = "3\n0 2 0\n2 0 1\n0 1 0\n\n0 4 1\n4 0 3\n1 3 0\n";

TEST(ReadProblemFile, TellsTheFormsApartByContent) {
  TTempDir dir;
  const TProblem problem = testing::RandomProblem(5, 3);
  WriteBytes(dir / "a.dat", EncodeDataFile(problem));
  WriteBytes(dir / "b.dat", "\xEF\xBB\xBF" + kText);

  const TReadResult data = ReadProblemFile(dir / "a.dat");
  ASSERT_TRUE(data) << data.Message();
  EXPECT_EQ(data->Form, TProblemForm::DataFile);
  EXPECT_EQ(data->Instance.Connections, QapInstanceFromProblem(problem).Connections);
  EXPECT_EQ(data->Instance.Distances, QapInstanceFromProblem(problem).Distances);

  const TReadResult text = ReadProblemFile(dir / "b.dat");
  ASSERT_TRUE(text) << text.Message();
  EXPECT_EQ(text->Form, TProblemForm::QaplibText);
  EXPECT_EQ(text->Instance.Size, 3);
  EXPECT_EQ(text->Instance.D(1, 2), 3);
}

struct TReadCase {
  const char* Name;
  std::string Bytes;  // "<dir>": the folder itself
  TReadFault Fault;
  std::string MessagePart;
};

void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.Name; }

class ReadFaults : public ::testing::TestWithParam<TReadCase> {};

// Every fault is one line that names the file.
TEST_P(ReadFaults, KindAndOneLineNamingTheFile) {
  TTempDir dir;
  auto path = dir / "in.dat";
  if (GetParam().Bytes == "<dir>") {
    path = dir.path();
  } else if (GetParam().Bytes == "<none>") {
    path = dir / "none.dat";
  } else {
    WriteBytes(path, GetParam().Bytes);
  }
  const TReadResult read = ReadProblemFile(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.Kind(), GetParam().Fault);
  // "FILE: fault", or for a file that cannot be opened "cannot open FILE: reason".
  const std::string lead = GetParam().Fault == TReadFault::OpenFailed && GetParam().Bytes != "<dir>"
                               ? "cannot open " + path.string() + ": "
                               : path.string() + (GetParam().Bytes == "<dir>" ? " " : ": ");
  EXPECT_EQ(read.Message().rfind(lead, 0), 0u) << read.Message();
  EXPECT_NE(read.Message().find(GetParam().MessagePart), std::string::npos) << read.Message();
  EXPECT_EQ(read.Message().find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadFaults,
    ::testing::Values(
        TReadCase{"Folder", "<dir>", TReadFault::OpenFailed, "is a folder, not a problem file"},
        TReadCase{"Missing", "<none>", TReadFault::OpenFailed, "No such file or directory"},
        TReadCase{"Empty", "", TReadFault::CountUnreadable, "no element count"},
        TReadCase{"ShortDataFile", std::string("\x05\x00\x01\x00", 4), TReadFault::EntryUnreadable,
                  "file too short for its 4 elements"},
        TReadCase{"CountOutOfRange", std::string("\x34\x00", 2) + std::string(64, '\0'),
                  TReadFault::CountOutOfRange, "stored element count 51"},
        TReadCase{"BinaryNotText", "\x01\x02\x03", TReadFault::CountOutOfRange,
                  "not a valid data file"},
        // Text that is not plain ASCII or UTF-8 is named as text, not as a damaged data file.
        TReadCase{"TextWithNul", std::string("3\n0 1 2\0 1", 10), TReadFault::CountOutOfRange,
                  "not a data file: it looks like text (a NUL byte at offset 7)"},
        TReadCase{"Utf16WithMark",
                  std::string("\xFF\xFE"
                              "3\0\n\0"
                              "0\0",
                              8),
                  TReadFault::CountOutOfRange, "it looks like text (UTF-16)"},
        TReadCase{"Utf16BigEndian",
                  std::string("\0"
                              "3\0\n\0"
                              "0\0 \0"
                              "1",
                              10),
                  TReadFault::CountOutOfRange, "it looks like text (UTF-16)"},
        TReadCase{"TextFault", "3 0 1 a", TReadFault::TextInvalid,
                  "matrix A (connections), row 1, column 3: 'a' is not an integer"},
        TReadCase{"TextTooFew", "3 1 2", TReadFault::TextInvalid, "wrong number of values"},
        TReadCase{"TextCountTooLarge", "5001", TReadFault::TextOutOfRange, "outside 3 .. 5000"},
        TReadCase{"TextEntryTooLarge", "3 2147483648", TReadFault::TextOutOfRange,
                  "outside 0 .. 2147483647"},
        // Blanks past the cap: refused once the cap is passed, read on from the first 4 KiB.
        TReadCase{"TextTooLarge", "3 0 1 2" + std::string(kMaxProblemTextBytes, ' '),
                  TReadFault::TextTooLarge, "MiB"}),
    [](const auto& test) { return std::string(test.param.Name); });

// A text longer than the first look (4 KiB) is read whole.
TEST(ReadProblemFile, ALongTextReadsWhole) {
  TTempDir dir;
  std::string text = "3\n";
  for (int k = 0; k < 18; ++k) text += std::to_string(k % 5) + std::string(500, ' ');
  WriteBytes(dir / "long.txt", text + "\n");
  const TReadResult read = ReadProblemFile(dir / "long.txt");
  ASSERT_TRUE(read) << read.Message();
  EXPECT_EQ(read->Instance.Size, 3);
  EXPECT_EQ(read->Instance.Distances.back(), 2);
}

// The cap of text follows the n it starts with, so that large problems fit; text without an n
// within the limits keeps the least cap.
TEST(ProblemTextCap, FollowsTheCountTheTextStartsWith) {
  struct TCapCase {
    std::string Start;
    TQaplibLimits Limits;
    std::size_t Cap;
  };
  const std::size_t at5000 = 2 * std::size_t{5000 * 5000} * kProblemTextBytesPerEntry;
  for (const TCapCase& c : {
           TCapCase{"3 0 1 2", {}, kMaxProblemTextBytes},
           TCapCase{" \n 5000\n0 1", {}, at5000},
           TCapCase{"5001 0", {}, kMaxProblemTextBytes},
           TCapCase{"5000", kDataFileLimits, kMaxProblemTextBytes},
           TCapCase{"99999999999999999999", {}, kMaxProblemTextBytes},
           TCapCase{"", {}, kMaxProblemTextBytes},
           TCapCase{"x 5000", {}, kMaxProblemTextBytes},
       }) {
    EXPECT_EQ(ProblemTextCap(c.Start, c.Limits), c.Cap) << c.Start;
  }
  EXPECT_GT(at5000, kMaxProblemTextBytes);
}

// The ranges of text: n up to 5000 and entries up to 2^31 - 1 read as they are; the data file's
// form refuses what it cannot hold, with a message that says why.
TEST(ReadProblemBytes, TextRangesAndTheDataFileForm) {
  std::string big = "60\n";
  for (int k = 0; k < 2 * 60 * 60; ++k) big += k == 7 ? "2147483647 " : "1 ";
  const TReadResult read = ReadProblemBytes(big, "big.txt");
  ASSERT_TRUE(read) << read.Message();
  EXPECT_EQ(read->Instance.Size, 60);
  EXPECT_EQ(read->Instance.C(0, 7), 2147483647);
  const auto tooMany = ProblemFromInstance(read->Instance);
  ASSERT_FALSE(tooMany);
  EXPECT_NE(tooMany.Message().find("n = 60 is outside 3 .. 50"), std::string::npos);

  // Past the old limit of 1000 elements.
  std::string large = "1200\n";
  large.reserve(2 * 1200 * 1200 * 2 + 8);
  for (int k = 0; k < 2 * 1200 * 1200; ++k) large += k == 1 ? "7 " : "0 ";
  const TReadResult read1200 = ReadProblemBytes(large, "large.txt");
  ASSERT_TRUE(read1200) << read1200.Message();
  EXPECT_EQ(read1200->Instance.C(0, 1), 7);

  const TReadResult wide = ReadProblemBytes("3 0 0 0 0 0 0 0 0 70000  0 0 0 0 0 0 0 0 0", "w");
  ASSERT_TRUE(wide) << wide.Message();
  const auto tooWide = ProblemFromInstance(wide->Instance);
  ASSERT_FALSE(tooWide);
  EXPECT_NE(tooWide.Message().find("C[3][3] = 70000 is outside 0 .. 65535"), std::string::npos)
      << tooWide.Message();

  const TReadResult narrow = ReadProblemBytes("3 70000", "n", kDataFileLimits);
  ASSERT_FALSE(narrow);
  EXPECT_EQ(narrow.Kind(), TReadFault::TextOutOfRange);
}

// A pipe whose writer stays open: a data file takes exactly the bytes its count needs and the
// rest stays in the pipe; a named pipe without a writer reads as empty.
TEST(ReadProblemFile, PipesReadOnlyWhatTheCountNeeds) {
  TTempDir dir;
  const auto fifo = dir / "p";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const TReadResult empty = ReadProblemFile(fifo);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.Kind(), TReadFault::CountUnreadable);

  const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(keep, 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string bytes = EncodeDataFile(testing::RandomProblem(4, 6)) + std::string(100, '7');
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const TReadResult read = ReadProblemFile(fifo);
  char rest[200];
  const ssize_t left = ::read(keep, rest, sizeof rest);
  ::close(writer);
  ::close(keep);
  ASSERT_TRUE(read) << read.Message();
  EXPECT_EQ(read->Instance.Size, 4);
  EXPECT_EQ(left, 100);
}

}  // namespace
}  // namespace tolvane
