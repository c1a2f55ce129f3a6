// Faults on disk made by the operating system itself: a file-size limit, a full file system, a
// folder that may not be written, directories where a file is expected, a file longer than
// needed, and names with spaces and Cyrillic letters. Each save that fails must say why, keep
// the earlier file as it was and leave no temporary file beside it.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io/data_file.h"
#include "io/qaplib_text.h"
#include "test_problems.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::RandomProblem;
using testing::ReadBytes;
using testing::SameProblem;
using testing::TTempDir;
using testing::WriteBytes;

constexpr uid_t kNobody = 65534;

TLoadResult LoadAccepting(TProblem& problem, const fs::path& path) {
  return LoadDataFile(
      problem, path, [](std::uint16_t) { return true; }, [] {});
}

// Whether a load took the file's data; its message when it failed.
::testing::AssertionResult Adopted(const TLoadResult& result) {
  if (!result) return ::testing::AssertionFailure() << result.Message();
  if (*result == TAdoption::Declined) return ::testing::AssertionFailure() << "declined";
  return ::testing::AssertionSuccess();
}

// A save as a child reports it: "saved", or the fault's kind and the fault alone.
std::string SaveReport(const TSaveResult& result) {
  if (result) return "saved";
  return std::to_string(static_cast<int>(result.Kind())) + "|" + result.Failure().Detail;
}

std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// What a child process reported, and whether it ended normally.
struct TChild {
  bool ExitedCleanly = false;
  int ExitCode = -1;
  std::string Report;
};

// Forks with a pipe from the child (fds[1]) to the parent (fds[0]); returns fork's result.
pid_t ForkWithPipe(int fds[2]) {
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  return child;
}

// In the parent: everything the child wrote to the pipe, and how it ended.
TChild AwaitChild(pid_t child, int fds[2]) {
  ::close(fds[1]);
  TChild result;
  result.Report = ReadAllFrom(fds[0]);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.ExitedCleanly = WIFEXITED(status);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs body in a forked child (so that limits, mounts and a changed user stay there) and
// returns the text it produced. A report that begins with "SKIP: " asks the test to skip.
TChild InChild(const std::function<std::string()>& body) {
  int fds[2];
  const pid_t child = ForkWithPipe(fds);
  if (child == 0) {
    ::close(fds[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& e) {
      report = std::string("exception: ") + e.what();
    }
    const bool written =
        ::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 3);
  }
  return AwaitChild(child, fds);
}

#define SKIP_IF_CHILD_ASKS(child)               \
  if ((child).Report.rfind("SKIP: ", 0) == 0) { \
    GTEST_SKIP() << (child).Report.substr(6);   \
  }

// Runs tolvane-cli with args in a child whose file-size limit is limitBytes (0: none).
TChild RunCli(const std::vector<std::string>& args, rlim_t limitBytes = 0) {
  int fds[2];
  const pid_t child = ForkWithPipe(fds);
  if (child == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    if (limitBytes != 0) {
      ::signal(SIGXFSZ, SIG_IGN);  // as `ulimit -f` in a shell that ignores the signal
      const rlimit limit{limitBytes, limitBytes};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(TOLVANE_CLI_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(TOLVANE_CLI_PATH, argv.data());
    ::_exit(127);
  }
  return AwaitChild(child, fds);
}

// A folder holding one earlier data file, old.dat; checks that it outlives a failed save.
class EarlierFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SaveDataFile(old_, target_).Ok());
    oldBytes_ = ReadBytes(target_);
  }
  // The earlier file as it was, and nothing in the folder but expected.
  void ExpectIntact(const std::vector<std::string>& expected = {"old.dat"}) {
    EXPECT_EQ(ReadBytes(target_), oldBytes_);
    EXPECT_EQ(dir_.Entries(), expected);
  }

  TTempDir dir_;
  fs::path target_ = dir_ / "old.dat";
  TProblem old_ = RandomProblem(4, 1);
  std::string oldBytes_;
};

// The command-line tool under `ulimit -f 4`: converting a 50-element problem (10002 bytes as a
// data file, about 30 KB as text) cannot be written whole.
TEST_F(EarlierFile, CliConvertPastFileSizeLimitKeepsEarlierFile) {
  const fs::path input = dir_ / "big.dat";
  ASSERT_TRUE(SaveDataFile(RandomProblem(50, 7), input).Ok());
  for (const char* form : {"dat", "qaplib"}) {
    SCOPED_TRACE(form);
    const TChild run = RunCli({"convert", input.string(), target_.string(), "--to", form}, 4096);
    ASSERT_TRUE(run.ExitedCleanly);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Report, "tolvane-cli: " + target_.string() + ": cannot write: Disk full\n");
    ExpectIntact({"big.dat", "old.dat"});
  }
  // The same conversion without the limit succeeds, so the limit was what stopped it.
  const TChild run = RunCli({"convert", input.string(), target_.string()});
  EXPECT_EQ(run.ExitCode, 0) << run.Report;
  EXPECT_EQ(ReadBytes(target_), ReadBytes(input));
}

// A small tmpfs mounted in a private mount namespace of a child, filled to the last page.
// Needs the right to mount (root in most CI containers); skipped where that is refused.
TEST(FullFileSystem, SaveFailsWithDiskFullAndKeepsEarlierFile) {
  TTempDir dir;
  const fs::path mountPoint = dir / "small";
  fs::create_directory(mountPoint);
  const TChild child = InChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0)
      return std::string("SKIP: no private mount namespace: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("SKIP: cannot make mounts private: ") + std::strerror(errno);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
      return std::string("SKIP: cannot mount a tmpfs: ") + std::strerror(errno);

    const fs::path target = mountPoint / "old.dat";
    if (!SaveDataFile(RandomProblem(4, 1), target)) return "the earlier file could not be saved";
    const std::string before = ReadBytes(target);

    // Fill every remaining page.
    const int filler = ::open((mountPoint / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    int error = 0;
    while (error == 0) {
      if (::write(filler, block.data(), block.size()) < 0) error = errno;
    }
    ::close(filler);
    if (error != ENOSPC) return std::string("filling stopped with ") + std::strerror(error);

    const TSaveResult full = SaveDataFile(RandomProblem(50, 2), target);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(mountPoint))
      entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    std::string report =
        SaveReport(full) + "|" + (ReadBytes(target) == before ? "intact" : "CHANGED");
    for (const std::string& name : entries) report += "|" + name;

    // With the space back, the same save goes through.
    fs::remove(mountPoint / "filler");
    const TProblem next = RandomProblem(50, 2);
    const TSaveResult retry = SaveDataFile(next, target);
    report += retry && ReadBytes(target) == EncodeDataFile(next)
                  ? "|saved after freeing"
                  : "|NOT saved after freeing: " + retry.Message();
    return report;
  });
  SKIP_IF_CHILD_ASKS(child);
  ASSERT_TRUE(child.ExitedCleanly);
  EXPECT_EQ(child.Report, std::to_string(static_cast<int>(TSaveFault::WriteFailed)) +
                              "|Disk full|intact|filler|old.dat|saved after freeing");
}

// A folder without write permission, for a user who may write the file in it. Root ignores
// permission bits, so as root the save runs in a child that has become nobody.
TEST(UnwritableFolder, SaveIsRefusedAndLoadStillWorks) {
  TTempDir dir;
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path folder = dir / "locked";
  fs::create_directory(folder);
  const fs::path target = folder / "old.dat";
  const TProblem old = RandomProblem(5, 4);
  ASSERT_TRUE(SaveDataFile(old, target).Ok());
  const std::string before = ReadBytes(target);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
  }
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);

  const TChild child = InChild([&]() -> std::string {
    if (root &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      return std::string("SKIP: cannot become nobody: ") + std::strerror(errno);
    }
    if (::access(folder.c_str(), W_OK) == 0) return "SKIP: the folder is still writable";
    if (::access(target.c_str(), W_OK) != 0) return "SKIP: the file itself is not writable";
    const TSaveResult saved = SaveDataFile(RandomProblem(6, 5), target);
    TProblem loaded;
    const TLoadResult load = LoadAccepting(loaded, target);
    return SaveReport(saved) + "|" +
           (Adopted(load) && EncodeDataFile(loaded) == before ? "loads"
                                                              : "does not load: " + load.Message());
  });
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  SKIP_IF_CHILD_ASKS(child);
  ASSERT_TRUE(child.ExitedCleanly);
  EXPECT_EQ(child.Report, std::to_string(static_cast<int>(TSaveFault::CreateFailed)) +
                              "|Permission denied|loads");
  EXPECT_EQ(ReadBytes(target), before);
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder))
    entries.push_back(entry.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"old.dat"});
}

// A folder that may be written but not read (a drop box, mode 0333): the save goes through and
// says so, although the folder cannot be opened to make the rename durable.
TEST(DropBoxFolder, SaveSucceedsAndSaysSo) {
  TTempDir dir;
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path folder = dir / "drop box";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                              fs::perms::group_exec | fs::perms::others_write |
                              fs::perms::others_exec);
  const fs::path target = folder / "new.dat";
  const TProblem saved = RandomProblem(4, 12);
  const bool root = ::geteuid() == 0;
  const TChild child = InChild([&]() -> std::string {
    if (root &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      return std::string("SKIP: cannot become nobody: ") + std::strerror(errno);
    }
    if (::access(folder.c_str(), R_OK) == 0) return "SKIP: the folder is readable";
    return SaveReport(SaveDataFile(saved, target));
  });
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  SKIP_IF_CHILD_ASKS(child);
  ASSERT_TRUE(child.ExitedCleanly);
  EXPECT_EQ(child.Report, "saved");
  EXPECT_EQ(ReadBytes(target), EncodeDataFile(saved));
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder))
    entries.push_back(entry.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"new.dat"});
}

// Save targets that are, or lead to, a directory or a missing folder.
struct TUnusableTarget {
  const char* Name;
  std::function<fs::path(const fs::path& dir)> Prepare;  // makes the target, returns its path
  const char* Message;
};

void PrintTo(const TUnusableTarget& c, std::ostream* os) { *os << c.Name; }

class UnusableTarget : public EarlierFile, public ::testing::WithParamInterface<TUnusableTarget> {};

TEST_P(UnusableTarget, SaveIsRefusedAndNothingIsLeft) {
  const fs::path target = GetParam().Prepare(dir_.path());
  std::vector<std::string> entries = dir_.Entries();
  const TSaveResult result = SaveDataFile(RandomProblem(5, 2), target);
  ASSERT_FALSE(result.Ok());
  EXPECT_EQ(result.Kind(), TSaveFault::CreateFailed);
  EXPECT_EQ(result.Failure().Detail, GetParam().Message);
  ExpectIntact(entries);
  // Loading from the same name fails without changing the problem.
  TProblem problem = RandomProblem(4, 9);
  const TProblem before = problem;
  EXPECT_EQ(LoadAccepting(problem, target).Kind(), TLoadFault::OpenFailed);
  EXPECT_TRUE(SameProblem(problem, before));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnusableTarget,
    ::testing::Values(TUnusableTarget{"FolderNamedLikeDataFile",
                                      [](const fs::path& dir) {
                                        fs::create_directory(dir / "folder.dat");
                                        return dir / "folder.dat";
                                      },
                                      "Is a directory"},
                      TUnusableTarget{"FolderWithTrailingSlash",
                                      [](const fs::path& dir) {
                                        fs::create_directory(dir / "sub");
                                        return fs::path((dir / "sub").string() + "/");
                                      },
                                      "Is a directory"},
                      TUnusableTarget{"LinkToFolder",
                                      [](const fs::path& dir) {
                                        fs::create_directory(dir / "sub");
                                        fs::create_directory_symlink("sub", dir / "link.dat");
                                        return dir / "link.dat";
                                      },
                                      "Is a directory"},
                      TUnusableTarget{"LinkLoop",
                                      [](const fs::path& dir) {
                                        fs::create_symlink("b.dat", dir / "a.dat");
                                        fs::create_symlink("a.dat", dir / "b.dat");
                                        return dir / "a.dat";
                                      },
                                      "Too many levels of symbolic links"},
                      TUnusableTarget{"LinkIntoMissingFolder",
                                      [](const fs::path& dir) {
                                        fs::create_symlink("missing/x.dat", dir / "dangling.dat");
                                        return dir / "dangling.dat";
                                      },
                                      "No such file or directory"}),
    [](const auto& test) { return std::string(test.param.Name); });

// A link to a file that does not exist yet: the save creates that file and keeps the link,
// as writing through the link would.
TEST(DanglingLink, SaveCreatesTheLinkedFile) {
  TTempDir dir;
  fs::create_directory(dir / "sub");
  fs::create_symlink("sub/new.dat", dir / "link.dat");
  const TProblem saved = RandomProblem(4, 3);
  ASSERT_TRUE(SaveDataFile(saved, dir / "link.dat").Ok());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.dat")));
  EXPECT_EQ(ReadBytes(dir / "sub" / "new.dat"), EncodeDataFile(saved));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.dat", "sub"}));
}

// Names up to the system's limit of 255 bytes save, however long the temporary name beside
// them would be; Cyrillic letters take two bytes each.
TEST(LongNames, SaveUpToTheLimitOfTheSystem) {
  for (const std::size_t letters : {100u, 123u, 125u}) {
    std::string name;
    for (std::size_t k = 0; k < letters; ++k) name += "ж";
    name += ".dat";  // 204, 250 and 254 bytes
    SCOPED_TRACE(name.size());
    TTempDir dir;
    const TProblem saved = RandomProblem(4, 11);
    const TSaveResult result = SaveDataFile(saved, dir / name);
    EXPECT_TRUE(result.Ok()) << result.Message();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
    // Saved again over the existing file.
    EXPECT_TRUE(SaveDataFile(saved, dir / name).Ok());
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
  }
}

// A named pipe whose writer is still there and has written a whole 4-element file and more:
// the load takes exactly the 66 bytes it needs and neither waits for nor eats the rest.
TEST(LongerThanNeeded, PipeIsReadOnlyAsFarAsNeeded) {
  TTempDir dir;
  const fs::path fifo = dir / "pipe.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(keep, 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const TProblem saved = RandomProblem(4, 6);
  const std::string extra(1000, '\x07');
  const std::string bytes = EncodeDataFile(saved) + extra;
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));

  TProblem problem;
  const TLoadResult result = LoadAccepting(problem, fifo);
  int left = -1;
  ASSERT_EQ(::ioctl(keep, FIONREAD, &left), 0);
  ::close(writer);
  ::close(keep);
  ASSERT_TRUE(Adopted(result));
  EXPECT_EQ(EncodeDataFile(problem), EncodeDataFile(saved));
  EXPECT_EQ(left, static_cast<int>(extra.size()));
}

// A sparse file of 64 GiB that begins with a 3-element problem: reading it whole would take
// minutes and run out of memory, so loading it through the core and through the command-line
// tool shows that only its beginning is read.
TEST(LongerThanNeeded, HugeSparseFileLoadsItsBeginning) {
  TTempDir dir;
  const fs::path path = dir / "huge.dat";
  const TProblem saved = RandomProblem(3, 8, 9);
  WriteBytes(path, EncodeDataFile(saved));
  std::error_code ec;
  fs::resize_file(path, std::uintmax_t{64} << 30, ec);
  if (ec) GTEST_SKIP() << "no sparse file of 64 GiB here: " << ec.message();

  TProblem problem;
  const TLoadResult result = LoadAccepting(problem, path);
  ASSERT_TRUE(Adopted(result));
  EXPECT_EQ(EncodeDataFile(problem), EncodeDataFile(saved));

  const TChild run = RunCli({"place", path.string(), "--json"});
  EXPECT_EQ(run.ExitCode, 0) << run.Report;
  EXPECT_NE(run.Report.find("\"n\": 3"), std::string::npos) << run.Report;
}

// Folder and file names with spaces and Cyrillic letters, through the core and the tool.
TEST(CyrillicNames, SaveLoadConvertAndFailKeepTheName) {
  TTempDir dir;
  const fs::path folder = dir / "Мои задачи 2024";
  fs::create_directory(folder);
  const fs::path target = folder / "Размещение схемы (копия).dat";
  const TProblem saved = RandomProblem(7, 10);
  ASSERT_TRUE(SaveDataFile(saved, target).Ok());
  TProblem loaded;
  ASSERT_TRUE(Adopted(LoadAccepting(loaded, target)));
  EXPECT_EQ(EncodeDataFile(loaded), EncodeDataFile(saved));

  const fs::path text = folder / "текст задачи.txt";
  TChild run = RunCli({"convert", target.string(), text.string(), "--to", "qaplib"});
  EXPECT_EQ(run.ExitCode, 0) << run.Report;
  EXPECT_EQ(run.Report, "Wrote " + text.string() + " (7 elements, QAPLIB text)\n");
  EXPECT_EQ(ReadBytes(text), FormatQaplibText(saved));

  // A read-only file of that name is not replaced, and the tool names it as it is.
  fs::permissions(target, fs::perms::owner_read);
  run = RunCli({"convert", text.string(), target.string()});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Report, "tolvane-cli: " + target.string() + ": cannot create: Permission denied\n");
  EXPECT_EQ(ReadBytes(target), EncodeDataFile(saved));
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder))
    entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries,
            (std::vector<std::string>{"Размещение схемы (копия).dat", "текст задачи.txt"}));
}

}  // namespace
}  // namespace tolvane
