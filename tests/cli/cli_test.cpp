#include "cli_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>

#include "io/data_file.h"
#include "io/problem_reader.h"
#include "io/qaplib_text.h"
#include "test_problems.h"

namespace tolvane::cli {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

const std::string kExample = "3\n0 3 1\n3 0 0\n1 0 0\n\n0 1 4\n1 0 2\n4 2 0\n";

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes(text_, kExample); }
  TTempDir dir_;
  std::filesystem::path text_ = dir_ / "example.txt";
};

TEST_F(CliTest, PlacePrintsJsonForTextAndDataFile) {
  const std::string expected =
      "{\"n\": 3, \"l_initial\": 7, \"l_final\": 5, \"pairs\": [[3, 3], [2, 1], [1, 2]]}\n";
  EXPECT_EQ(RunTool({"place", text_.string(), "--json"}).Out, expected);
  ASSERT_EQ(RunTool({"convert", text_.string(), (dir_ / "example.dat").string()}).Status, 0);
  const TRun fromData = RunTool({"place", "--json", (dir_ / "example.dat").string()});
  EXPECT_EQ(fromData.Status, 0);
  EXPECT_EQ(fromData.Out, expected);
  EXPECT_EQ(fromData.Err, "");
}

TEST_F(CliTest, PlacePrintsLengthsAndPairsAsText) {
  const TRun run = RunTool({"place", text_.string()});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out,
            "Elements: 3\nL initial: 7\nElement  Position\n      3         3\n      2         1\n"
            "      1         2\nL final: 5\n");
}

TEST_F(CliTest, HalfLengthIsJsonNumber) {
  WriteBytes(text_, "3  0 1 0 0 0 0 0 0 0  0 1 0 0 0 0 0 0 0");
  EXPECT_NE(RunTool({"place", text_.string(), "--json"}).Out.find("\"l_initial\": 0.5,"),
            std::string::npos);
}

TEST_F(CliTest, ConvertRoundTripsBetweenForms) {
  const auto dat = dir_ / "a.dat";
  const auto txt = dir_ / "b.txt";
  ASSERT_EQ(RunTool({"convert", text_.string(), dat.string()}).Status, 0);
  ASSERT_EQ(RunTool({"convert", dat.string(), txt.string(), "--to", "qaplib"}).Status, 0);
  ASSERT_EQ(RunTool({"convert", txt.string(), (dir_ / "c.dat").string(), "--to=dat"}).Status, 0);
  EXPECT_EQ(ReadBytes(dat).size(), DataFileSize(3));
  EXPECT_EQ(ReadBytes(dir_ / "c.dat"), ReadBytes(dat));
  const auto parsed = ParseQaplibText(ReadBytes(txt));
  EXPECT_TRUE(parsed) << parsed.Message();
}

struct TBadInput {
  const char* Name;
  std::string Bytes;  // the file's content; "<dir>" for a folder, "<none>" for no file
  std::string ErrorPart;
};

void PrintTo(const TBadInput& c, std::ostream* os) { *os << c.Name; }

class BadInput : public ::testing::TestWithParam<TBadInput> {};

// Every verb that reads a problem reports bad input on one line naming the file, exit 1, and
// convert leaves no OUT behind.
TEST_P(BadInput, OneLineNamingFileAndExitOne) {
  TTempDir dir;
  auto in = dir / "in.dat";
  if (GetParam().Bytes == "<dir>") {
    in = dir.path();
  } else if (GetParam().Bytes != "<none>") {
    WriteBytes(in, GetParam().Bytes);
  }
  const auto out = dir / "out.dat";
  for (const auto& args : {std::vector<std::string>{"place", in.string()},
                           std::vector<std::string>{"convert", in.string(), out.string()}}) {
    const TRun run = RunTool(args);
    EXPECT_EQ(run.Status, 1) << args[0];
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.rfind("tolvane-cli: ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find(in.string()), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(GetParam().ErrorPart), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadInput,
    ::testing::Values(TBadInput{"Missing", "<none>", "No such file or directory"},
                      TBadInput{"Directory", "<dir>", " is a folder, not a problem file"},
                      TBadInput{"Empty", "", "file too short: no element count"},
                      TBadInput{"ShortDataFile", std::string("\x05\x00\x01\x00", 4),
                                "file too short for its 4 elements (needs 66 bytes)"},
                      TBadInput{"CountOutOfRange",
                                std::string("\x34\x00", 2) + std::string(64, '\0'),
                                "stored element count 51 is outside 3 .. 50"},
                      TBadInput{"NotAnInteger", "3 0 1 a",
                                "matrix A (connections), row 1, column 3: 'a' is not an integer"},
                      TBadInput{"ValueTooLarge", "3 2147483648", "outside 0 .. 2147483647"},
                      TBadInput{"CountTooSmall", "2 0 0 0 0 0 0 0 0", "outside 3 .. 5000"},
                      TBadInput{"WrongNumberOfValues", "3 1 2 3 4", "wrong number of values"}),
    [](const auto& test) { return std::string(test.param.Name); });

// Input that is not a regular file, or larger than any problem, ends with a message rather
// than a hang or a read without end.
TEST_F(CliTest, TextThroughPipeIsRead) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], kExample.data(), kExample.size()),
            static_cast<ssize_t>(kExample.size()));
  ::close(fds[1]);
  const TRun run = RunTool({"place", "/dev/fd/" + std::to_string(fds[0]), "--json"});
  ::close(fds[0]);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("\"l_final\": 5"), std::string::npos) << run.Out;
}

TEST_F(CliTest, NamedPipeWithoutWriterReadsAsEmpty) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const TRun run = RunTool({"place", (dir_ / "fifo").string()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("file too short"), std::string::npos) << run.Err;
}

TEST_F(CliTest, TextLargerThanAnyProblemIsRefused) {
  WriteBytes(text_, kExample + std::string(kMaxProblemTextBytes + 1, ' '));
  const TRun run = RunTool({"place", text_.string()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("too large for a problem in text form"), std::string::npos) << run.Err;
}

TEST_F(CliTest, TextWithByteOrderMarkIsText) {
  WriteBytes(text_, "\xEF\xBB\xBF" + kExample);
  const TRun run = RunTool({"place", text_.string(), "--json"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  WriteBytes(text_,
             "\xEF\xBB\xBF"
             "3 1 x");
  EXPECT_NE(RunTool({"place", text_.string()}).Err.find("row 1, column 2: 'x' is not an integer"),
            std::string::npos);
}

TEST_F(CliTest, UnwritableOutputLeavesNothingAndExitsOne) {
  const TRun run = RunTool({"convert", text_.string(), (dir_ / "missing" / "out.dat").string()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("cannot create"), std::string::npos) << run.Err;
}

struct TUsageCase {
  const char* Name;
  std::vector<std::string> Args;
};

void PrintTo(const TUsageCase& c, std::ostream* os) { *os << c.Name; }

class UsageErrors : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(UsageErrors, PrintUsageAndExitTwo) {
  const TRun run = RunTool(GetParam().Args);
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("usage: tolvane-cli place FILE"), std::string::npos) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Args, UsageErrors,
    ::testing::Values(TUsageCase{"Nothing", {}}, TUsageCase{"UnknownVerb", {"fly"}},
                      TUsageCase{"PlaceNoFile", {"place"}},
                      TUsageCase{"PlaceTwoFiles", {"place", "a", "b"}},
                      TUsageCase{"UnknownOption", {"place", "a", "--yaml"}},
                      TUsageCase{"ConvertOneFile", {"convert", "a"}},
                      TUsageCase{"ConvertBadForm", {"convert", "a", "b", "--to", "csv"}},
                      TUsageCase{"ConvertMissingValue", {"convert", "a", "b", "--to"}}),
    [](const auto& test) { return std::string(test.param.Name); });

// A verb that throws is a bug, not bad input: its own status and words; exhausted memory is
// the system's fault and reads so.
TEST(Cli, ExceptionsFromAVerbAreInternalErrors) {
  struct TCase {
    std::function<int(std::ostream&, std::ostream&)> Run;
    int Status;
    std::string Error;
  };
  const TCase cases[] = {
      {[](std::ostream&, std::ostream&) -> int { throw std::logic_error("delta drifted"); }, 70,
       "tolvane-cli: internal error: delta drifted (a fault of the program, not of the input; "
       "please report it)\n"},
      {[](std::ostream&, std::ostream&) -> int { throw 42; }, 70,
       "tolvane-cli: internal error: unknown exception (a fault of the program, not of the "
       "input; please report it)\n"},
      {[](std::ostream&, std::ostream&) -> int { throw std::bad_alloc(); }, 1,
       "tolvane-cli: out of memory\n"},
      {[](std::ostream& out, std::ostream&) {
         out << "fine\n";
         return 0;
       },
       0, ""},
  };
  for (const TCase& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunGuarded(c.Run, out, err), c.Status) << c.Error;
    EXPECT_EQ(err.str(), c.Error);
  }
}

TEST(Cli, HelpGoesToStandardOutput) {
  const TRun run = RunTool({"--help"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_NE(run.Out.find("usage:"), std::string::npos);
}

// Help for the tool and for each command, and the version, go to standard output with status 0
// and nothing on standard error.
TEST(Cli, HelpAndVersionGoToStandardOutput) {
  const TRun version = RunTool({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out, std::string("tolvane-cli ") + TOLVANE_VERSION + "\n");
  EXPECT_EQ(version.Err, "");
  for (const std::string command : {"place", "convert", "improve", "bound"}) {
    const TRun run = RunTool({command, "--help"});
    EXPECT_EQ(run.Status, 0) << command;
    EXPECT_EQ(run.Err, "") << command;
    EXPECT_NE(run.Out.find("tolvane-cli " + command), std::string::npos) << run.Out;
  }
  EXPECT_NE(RunTool({"improve", "--help"}).Out.find("--iterations"), std::string::npos);
  const TRun usage = RunTool({"improve", "a", "--fast"});
  EXPECT_EQ(usage.Status, 2);
  EXPECT_EQ(usage.Out, "");
  EXPECT_NE(usage.Err.find("unknown option --fast"), std::string::npos) << usage.Err;
}

// Text beyond the data file's ranges works in every verb but convert to a data file, which
// refuses what a data file cannot hold.
TEST_F(CliTest, LargeTextProblemsAndTheDataFileLimit) {
  std::string text = "60\n";
  for (int k = 0; k < 2 * 60 * 60; ++k) text += k % 61 == 1 ? "100000 " : "0 ";
  WriteBytes(text_, text);
  EXPECT_EQ(RunTool({"place", text_.string()}).Status, 0);
  EXPECT_EQ(RunTool({"bound", text_.string()}).Status, 0);
  EXPECT_EQ(
      RunTool({"convert", text_.string(), (dir_ / "a.txt").string(), "--to", "qaplib"}).Status, 0);
  EXPECT_EQ(ReadBytes(dir_ / "a.txt").substr(0, 12), "60\n\n0 100000");
  const TRun dat = RunTool({"convert", text_.string(), (dir_ / "a.dat").string()});
  EXPECT_EQ(dat.Status, 1);
  EXPECT_NE(dat.Err.find("cannot be written as a data file: n = 60 is outside 3 .. 50"),
            std::string::npos)
      << dat.Err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.dat"));
}

}  // namespace
}  // namespace tolvane::cli
