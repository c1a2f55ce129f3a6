#include "io/data_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "test_problems.h"

namespace tolvane {
namespace {

using testing::RandomProblem;
using testing::ReadBytes;
using testing::SameProblem;
using testing::TTempDir;
using testing::WriteBytes;

std::string Word(std::uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Records how LoadDataFile used its hooks.
struct THookLog {
  bool Answer = true;
  int Asked = 0;
  std::uint16_t AskedWith = 0;
  int Changed = 0;
  std::uint16_t GridSizeWhenChanged = 0;
};

TLoadResult Load(TProblem& problem, const std::filesystem::path& path, THookLog& log) {
  return LoadDataFile(
      problem, path,
      [&](std::uint16_t stored) {
        ++log.Asked;
        log.AskedWith = stored;
        return log.Answer;
      },
      [&] {
        ++log.Changed;
        log.GridSizeWhenChanged = problem.GridSize;
      });
}

// Whether a load took the file's data; what it did instead, when it did not.
::testing::AssertionResult Adopted(const TLoadResult& result) {
  if (!result) return ::testing::AssertionFailure() << result.Message();
  if (*result == TAdoption::Declined) return ::testing::AssertionFailure() << "declined";
  return ::testing::AssertionSuccess();
}

TEST(SaveDataFile, StartUpStateIs66Bytes) {
  TTempDir dir;
  ASSERT_TRUE(SaveDataFile(TProblem{}, dir / "DataFile.dat").Ok());
  EXPECT_EQ(ReadBytes(dir / "DataFile.dat"), std::string("\x05\x00", 2) + std::string(64, '\0'));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"DataFile.dat"});
}

TEST(SaveDataFile, WritesWordsLittleEndianInRowOrder) {
  TProblem problem = testing::MakeProblem({{1, 2, 3}, {4, 5, 6}, {7, 8, 65535}},
                                          {{0x1234, 0, 0}, {0, 0, 0}, {0, 0, 9}});
  TTempDir dir;
  ASSERT_TRUE(SaveDataFile(problem, dir / "a.dat").Ok());
  const std::string bytes = ReadBytes(dir / "a.dat");
  ASSERT_EQ(bytes.size(), DataFileSize(3));
  EXPECT_EQ(bytes.substr(0, 2), Word(4));
  EXPECT_EQ(bytes.substr(2, 2), Word(1));
  EXPECT_EQ(bytes.substr(4, 2), Word(2));
  EXPECT_EQ(bytes.substr(18, 2), "\xFF\xFF");  // C[3][3] = 65535
  EXPECT_EQ(bytes.substr(20, 2), "\x34\x12");  // D[1][1]
  EXPECT_EQ(bytes.substr(36, 2), Word(9));     // D[3][3]
}

TEST(DataFile, RoundTripKeepsEveryEntry) {
  for (const int n : {3, 4, 17, 50}) {
    const TProblem saved = RandomProblem(n, static_cast<unsigned>(n));
    TTempDir dir;
    ASSERT_TRUE(SaveDataFile(saved, dir / "p.dat").Ok());
    TProblem loaded;
    THookLog log;
    ASSERT_TRUE(Adopted(Load(loaded, dir / "p.dat", log)));
    EXPECT_EQ(loaded.GridSize, n + 1);
    EXPECT_EQ(testing::RowsOf(loaded.MatrixC, n), testing::RowsOf(saved.MatrixC, n));
    EXPECT_EQ(testing::RowsOf(loaded.MatrixD, n), testing::RowsOf(saved.MatrixD, n));
    EXPECT_EQ(EncodeDataFile(loaded), ReadBytes(dir / "p.dat"));
  }
}

// Each fault, and a declined count, leave the problem exactly as it was; only a complete file
// asks.
struct TFailedLoadCase {
  const char* Name;
  std::string Bytes;  // written as the file; empty name means no file at all
  bool CreateFile;
  bool Answer;
  std::optional<TLoadFault> Fault;  // nothing: declined
  int Asked;
};

void PrintTo(const TFailedLoadCase& c, std::ostream* os) { *os << c.Name; }

class FailedLoad : public ::testing::TestWithParam<TFailedLoadCase> {};

TEST_P(FailedLoad, ChangesNothing) {
  const TFailedLoadCase& c = GetParam();
  TTempDir dir;
  if (c.CreateFile) WriteBytes(dir / "f.dat", c.Bytes);
  TProblem problem = RandomProblem(4, 99);
  const TProblem before = problem;
  THookLog log;
  log.Answer = c.Answer;
  const TLoadResult result = Load(problem, dir / "f.dat", log);
  if (c.Fault) {
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.Kind(), *c.Fault);
  } else {
    ASSERT_TRUE(result.Ok()) << result.Message();
    EXPECT_EQ(*result, TAdoption::Declined);
  }
  EXPECT_EQ(log.Asked, c.Asked);
  EXPECT_EQ(log.Changed, 0);
  EXPECT_TRUE(SameProblem(problem, before));
}

const std::string kSixElements = Word(7) + std::string(DataFileSize(6) - 2, '\x01');

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FailedLoad,
    ::testing::Values(
        TFailedLoadCase{"Missing", "", false, true, TLoadFault::OpenFailed, 0},
        TFailedLoadCase{"Empty", "", true, true, TLoadFault::CountUnreadable, 0},
        TFailedLoadCase{"OneByte", "\x05", true, true, TLoadFault::CountUnreadable, 0},
        TFailedLoadCase{"CountOnly", Word(5), true, true, TLoadFault::EntryUnreadable, 0},
        TFailedLoadCase{"OneWordShort", Word(5) + std::string(62, '\0'), true, true,
                        TLoadFault::EntryUnreadable, 0},
        TFailedLoadCase{"OddByteShort", Word(5) + std::string(63, '\0'), true, true,
                        TLoadFault::EntryUnreadable, 0},
        TFailedLoadCase{"OtherCountShort", Word(7) + std::string(100, '\0'), true, true,
                        TLoadFault::EntryUnreadable, 0},
        TFailedLoadCase{"CountZero", Word(0) + std::string(64, '\0'), true, true,
                        TLoadFault::CountOutOfRange, 0},
        TFailedLoadCase{"TwoElements", Word(3) + std::string(64, '\0'), true, true,
                        TLoadFault::CountOutOfRange, 0},
        TFailedLoadCase{"FiftyOneElements", Word(52) + std::string(30000, '\0'), true, true,
                        TLoadFault::CountOutOfRange, 0},
        TFailedLoadCase{"LargestWord", Word(65535) + std::string(64, '\0'), true, true,
                        TLoadFault::CountOutOfRange, 0},
        TFailedLoadCase{"OtherCountDeclined", kSixElements, true, false, std::nullopt, 1}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(LoadDataFile, ShortFileReportsReadBeyondEnd) {
  TTempDir dir;
  WriteBytes(dir / "f.dat", "\x05");
  TProblem problem;
  THookLog log;
  const TLoadResult result = Load(problem, dir / "f.dat", log);
  ASSERT_FALSE(result.Ok());
  EXPECT_EQ(result.Failure().Detail, "Read beyond end of file");
  EXPECT_EQ(result.Message(), (dir / "f.dat").string() +
                                  ": file too short: no element count (Read beyond end of file)");
}

TEST(LoadDataFile, DirectoryDoesNotOpen) {
  TTempDir dir;
  TProblem problem;
  THookLog log;
  EXPECT_EQ(Load(problem, dir.path(), log).Kind(), TLoadFault::OpenFailed);
}

TEST(LoadDataFile, SameCountAsksNothing) {
  TTempDir dir;
  const TProblem saved = RandomProblem(4, 5);
  ASSERT_TRUE(SaveDataFile(saved, dir / "f.dat").Ok());
  TProblem problem;
  THookLog log;
  EXPECT_TRUE(Adopted(Load(problem, dir / "f.dat", log)));
  EXPECT_EQ(log.Asked, 0);
  EXPECT_EQ(log.Changed, 0);
}

TEST(LoadDataFile, AcceptedCountChangesSizeBeforeHook) {
  TTempDir dir;
  WriteBytes(dir / "f.dat", kSixElements);
  TProblem problem;
  THookLog log;
  EXPECT_TRUE(Adopted(Load(problem, dir / "f.dat", log)));
  EXPECT_EQ(log.Asked, 1);
  EXPECT_EQ(log.AskedWith, 7);
  EXPECT_EQ(log.Changed, 1);
  EXPECT_EQ(log.GridSizeWhenChanged, 7);
  EXPECT_EQ(problem.GridSize, 7);
  EXPECT_EQ(problem.MatrixD[6].Values[6], 0x0101);
}

TEST(LoadDataFile, ReadOnlyFileLoads) {
  TTempDir dir;
  ASSERT_TRUE(SaveDataFile(RandomProblem(4, 3), dir / "f.dat").Ok());
  std::filesystem::permissions(dir / "f.dat", std::filesystem::perms::owner_read);
  TProblem problem;
  THookLog log;
  EXPECT_TRUE(Adopted(Load(problem, dir / "f.dat", log)));
}

TEST(LoadDataFile, IgnoresBytesAfterTheMatrices) {
  TTempDir dir;
  const TProblem saved = RandomProblem(4, 8);
  WriteBytes(dir / "f.dat", EncodeDataFile(saved) + "trailing garbage and an odd byte");
  TProblem problem;
  THookLog log;
  ASSERT_TRUE(Adopted(Load(problem, dir / "f.dat", log)));
  EXPECT_EQ(EncodeDataFile(problem), EncodeDataFile(saved));
}

// Save failures leave the earlier file as it was and no temporary file behind.
class SaveFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SaveDataFile(old_, target_).Ok());
    oldBytes_ = ReadBytes(target_);
  }
  void ExpectOldFileIntact() {
    EXPECT_EQ(ReadBytes(target_), oldBytes_);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"old.dat"});
  }

  TTempDir dir_;
  std::filesystem::path target_ = dir_ / "old.dat";
  TProblem old_ = RandomProblem(4, 1);
  std::string oldBytes_;
};

TEST_F(SaveFailure, ReadOnlyTargetIsNotReplaced) {
  std::filesystem::permissions(target_, std::filesystem::perms::owner_read);
  const TSaveResult result = SaveDataFile(RandomProblem(5, 2), target_);
  EXPECT_EQ(result.Kind(), TSaveFault::CreateFailed);
  ExpectOldFileIntact();
}

TEST_F(SaveFailure, DirectoryTargetIsNotReplaced) {
  const TSaveResult result = SaveDataFile(RandomProblem(5, 2), dir_.path());
  EXPECT_EQ(result.Kind(), TSaveFault::CreateFailed);
  ExpectOldFileIntact();
}

TEST_F(SaveFailure, MissingFolderCannotBeCreated) {
  EXPECT_EQ(SaveDataFile(old_, dir_ / "no-such-folder" / "x.dat").Kind(), TSaveFault::CreateFailed);
  ExpectOldFileIntact();
}

// Runs a save of a 50-element problem (10002 bytes) in a child process whose file-size limit
// is 4096 bytes, so the operating system itself refuses the write part-way.
TEST_F(SaveFailure, FileSizeLimitPartWayKeepsOldFile) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const TSaveResult result = SaveDataFile(RandomProblem(50, 3), target_);
    const std::string report =
        result ? "saved"
               : std::to_string(static_cast<int>(result.Kind())) + ":" + result.Failure().Detail;
    const auto written = ::write(pipeFds[1], report.data(), report.size());
    ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(pipeFds[1]);
  char buffer[256] = {};
  const auto got = ::read(pipeFds[0], buffer, sizeof buffer - 1);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
            std::to_string(static_cast<int>(TSaveFault::WriteFailed)) + ":Disk full");
  ExpectOldFileIntact();
}

TEST(SaveDataFile, KeepsPermissionsOfReplacedFile) {
  TTempDir dir;
  ASSERT_TRUE(SaveDataFile(RandomProblem(4, 1), dir / "f.dat").Ok());
  ::chmod((dir / "f.dat").c_str(), 0640);
  ASSERT_TRUE(SaveDataFile(RandomProblem(6, 2), dir / "f.dat").Ok());
  struct stat info {};
  ASSERT_EQ(::stat((dir / "f.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(dir / "f.dat").size(), DataFileSize(6));
}

TEST(SaveDataFile, ThroughLinkReplacesLinkedFile) {
  TTempDir dir;
  ASSERT_TRUE(SaveDataFile(RandomProblem(4, 1), dir / "real.dat").Ok());
  std::filesystem::create_symlink("real.dat", dir / "link.dat");
  const TProblem next = RandomProblem(5, 2);
  ASSERT_TRUE(SaveDataFile(next, dir / "link.dat").Ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.dat"));
  EXPECT_EQ(ReadBytes(dir / "real.dat"), EncodeDataFile(next));
}

}  // namespace
}  // namespace tolvane
