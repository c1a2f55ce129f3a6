// tolvane-cli as a child process: a signal (SIGINT, SIGTERM, SIGHUP) in the middle of a long
// verb ends it with a complete, valid result and the signal's exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_json.h"
#include "cli_output.h"
#include "cli_run.h"
#include "io/qaplib_text.h"
#include "problem/qap_instance.h"
#include "qap_test_support.h"
#include "test_problems.h"

namespace tolvane {
namespace {

// True once process pid catches signal (its SigCgt mask in /proc has the bit), that is once
// the search's handler is in place.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal - 1) & 1) != 0;
    }
  }
  return false;
}

struct TChild {
  int Status = -1;
  std::string Out;
  double Seconds = 0;
};

// Runs tolvane-cli with args, sends signal once it has its handler, and collects the output.
TChild RunAndInterrupt(const std::vector<std::string>& args, int signal = SIGINT) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  const auto began = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv;
    std::string program = TOLVANE_CLI_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  TChild child;
  for (int k = 0; k < 2000 && !Catches(pid, signal); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Let the search run a little first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, signal);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    child.Out.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  child.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  child.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return child;
}

TEST(Interrupt, EndsTheSearchWithACompleteValidResult) {
  const std::string file = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug12.dat";
  const TQapInstance instance = testing::LoadQaplibInstance("nug12");
  for (const char* threads : {"1", "2"}) {
    const TChild child =
        RunAndInterrupt({"improve", file, "--seconds", "60", "--threads", threads, "--json"});
    ASSERT_EQ(child.Status, 128 + SIGINT) << child.Out;
    EXPECT_LT(child.Seconds, 30);
    // One complete object: the pairs form a placement whose true length is l_final.
    ASSERT_TRUE(nlohmann::ordered_json::accept(child.Out)) << child.Out;
    const cli::TJsonLine json(child.Out);
    const double length = json["l_final"].get<double>();
    EXPECT_EQ(json["pairs"].size(), 12u);
    const std::vector<int> placement = json.Placement(12);
    ASSERT_TRUE(IsPlacement(instance, placement)) << child.Out;
    EXPECT_EQ(length, QapLength(instance, placement));
    EXPECT_EQ(child.Out.back(), '\n');
  }
}

// Every verb that works for long, stopped by each of the signals a terminal or a batch system
// sends: it stops long before its own end, prints its result so far and exits with 128 + the
// signal's number.
TEST(Interrupt, EveryLongVerbPrintsItsResultAndTheSignalsStatus) {
  const testing::TTempDir dir;
  const std::string data = std::string(TOLVANE_TEST_DATA) + "/qaplib/";
  // The parts of nug20, each a proof of seconds on one thread.
  const std::string parts = (dir / "parts").string();
  const cli::TRun split =
      cli::RunTool({"solve", data + "nug20.dat", "--split", "1", "--out", parts, "--json"});
  ASSERT_EQ(split.Status, 0) << split.Err;
  // A problem whose search before the split takes many seconds.
  const std::string large = (dir / "large.txt").string();
  testing::WriteBytes(large,
                      FormatQaplibText(testing::RandomQapInstance(150, 3, 100, true, true, false)));

  using TCheck = std::function<void(const cli::TJsonLine&)>;
  struct TCase {
    std::vector<std::string> Args;
    int Signal;
    TCheck Check;
  };
  const std::vector<TCase> cases = {
      {{"solve", data + "nug20.dat", "--threads", "2", "--quiet", "--json"},
       SIGTERM,
       [](const cli::TJsonLine& json) {
         EXPECT_EQ(json.Text("proven"), "false");
         EXPECT_LE(json["lower_bound"].get<double>(), 1285);
         EXPECT_GE(json["l_final"].get<double>(), 1285);
       }},
      {{"solve", "--subproblem", parts + "/part-00001.json", "--threads", "1", "--quiet"},
       SIGHUP,
       [](const cli::TJsonLine& json) {
         EXPECT_EQ(json.Text("complete"), "false");
         EXPECT_LE(json["bound_objective"].get<std::int64_t>(), 2 * 1285);
       }},
      {{"bound", data + "nug20.dat", "--method", "dnn", "--seconds", "60", "--json"},
       SIGTERM,
       [](const cli::TJsonLine& json) {
         // How far the relaxation rose before the signal depends on the machine's pace;
         // what it printed must hold.
         EXPECT_EQ(json.Text("bound_method"), "\"dnn\"");
         EXPECT_LE(json["lower_bound"].get<double>(), 1285);
       }},
      {{"solve", large, "--split", "0", "--out", (dir / "large-parts").string(), "--json"},
       SIGINT,
       [&dir](const cli::TJsonLine& json) {
         EXPECT_EQ(json["parts"].get<int>(), 1);
         EXPECT_TRUE(std::filesystem::exists(dir / "large-parts" / "manifest.json"));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1] + " " + c.Args[2]);
    const TChild child = RunAndInterrupt(c.Args, c.Signal);
    EXPECT_EQ(child.Status, 128 + c.Signal) << child.Out;
    EXPECT_LT(child.Seconds, 30);
    ASSERT_TRUE(nlohmann::ordered_json::accept(child.Out)) << child.Out;
    c.Check(cli::TJsonLine(child.Out));
  }
}

// The first checkpoint is written when the proof starts, not one interval later: a proof killed
// outright (SIGKILL, a crash, a node lost) in its first minute leaves a file to resume from.
TEST(Interrupt, KilledProofLeavesItsFirstCheckpoint) {
  const testing::TTempDir dir;
  const std::string checkpoint = (dir / "nug20.checkpoint").string();
  const std::string file = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug20.dat";
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(TOLVANE_CLI_PATH, TOLVANE_CLI_PATH, "solve", file.c_str(), "--checkpoint",
          checkpoint.c_str(), "--threads", "1", "--quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Well within the default interval of 60 s.
  for (int k = 0; k < 3000 && !std::filesystem::exists(checkpoint); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(std::filesystem::exists(checkpoint));
  const cli::TRun resumed =
      cli::RunTool({"solve", "--resume", checkpoint, "--seconds", "0.2", "--json", "--quiet"});
  EXPECT_EQ(resumed.Status, cli::kExitNotProven) << resumed.Err;
  EXPECT_EQ(cli::TJsonLine(resumed.Out).Text("proven"), "false");
}

// A proof saving checkpoints, ended by SIGTERM as a batch system ends a job: the result so far,
// and a checkpoint from which --resume proves nug16a's optimum (L = 805).
TEST(Interrupt, TerminatedProofSavesACheckpointToResumeFrom) {
  const testing::TTempDir dir;
  const std::string checkpoint = (dir / "nug16a.checkpoint").string();
  const std::string file = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug16a.dat";
  const TChild child = RunAndInterrupt(
      {"solve", file, "--checkpoint", checkpoint, "--threads", "2", "--json", "--quiet"}, SIGTERM);
  ASSERT_EQ(child.Status, 128 + SIGTERM) << child.Out;
  const cli::TJsonLine stopped(child.Out);
  EXPECT_EQ(stopped.Text("proven"), "false") << child.Out;
  EXPECT_GT(stopped["open_subtrees"].get<int>(), 0);

  const cli::TRun resumed = cli::RunTool({"solve", "--resume", checkpoint, "--json", "--quiet"});
  ASSERT_EQ(resumed.Status, 0) << resumed.Err;
  const cli::TJsonLine done(resumed.Out);
  EXPECT_EQ(done.Text("proven"), "true");
  EXPECT_EQ(done.Text("l_final"), "805");
  EXPECT_EQ(done["open_subtrees"].get<int>(), 0);
  // Its nodes count those of the stopped run too.
  EXPECT_GT(done["nodes"].get<std::uint64_t>(), stopped["nodes"].get<std::uint64_t>());
}

// A part ended by SIGTERM as Slurm ends a task: its result file holds the part's line, not
// complete, with a bound no lower than the split's; the same call run again completes it.
TEST(Interrupt, TerminatedPartLeavesItsBoundForARerun) {
  const testing::TTempDir dir;
  const std::string file = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug16a.dat";
  const std::string parts = (dir / "parts").string();
  // Depth 0: one part, the whole tree, long enough on one thread to be stopped.
  ASSERT_EQ(cli::RunTool({"solve", file, "--split", "0", "--out", parts}).Status, 0);
  const std::string part = parts + "/part-00001.json";
  const std::string output = (dir / "task.jsonl").string();
  const std::vector<std::string> args = {"solve", "--subproblem", part,       "--threads",
                                         "1",     "--quiet",      "--output", output};
  const TChild child = RunAndInterrupt(args, SIGTERM);
  EXPECT_EQ(child.Status, 128 + SIGTERM);
  EXPECT_EQ(child.Out, "");
  const cli::TJsonLine stopped(testing::ReadBytes(output));
  EXPECT_EQ(stopped.Text("complete"), "false");
  const cli::TJsonLine split(testing::ReadBytes(part));
  EXPECT_GE(stopped["bound_objective"].get<std::int64_t>(),
            split["bound_objective"].get<std::int64_t>());
  EXPECT_LT(stopped["bound_objective"].get<std::int64_t>(), 1610);

  std::vector<std::string> rerun(args.begin(), args.end());
  rerun[4] = "2";
  ASSERT_EQ(cli::RunTool(rerun).Status, 0);
  const cli::TRun merged = cli::RunTool({"merge", parts + "/manifest.json", output});
  EXPECT_NE(merged.Out.find("L final: 805\nOptimal: proven\n"), std::string::npos) << merged.Out;
}

// With a part's checkpoint, the rerun after SIGTERM goes on from the open subtrees instead of
// starting the part again: its nodes count the stopped run's, and the checkpoint is removed
// once the part is complete.
TEST(Interrupt, TerminatedPartWithACheckpointGoesOnWhereItStopped) {
  const testing::TTempDir dir;
  const std::string file = std::string(TOLVANE_TEST_DATA) + "/qaplib/nug16a.dat";
  const std::string parts = (dir / "parts").string();
  ASSERT_EQ(cli::RunTool({"solve", file, "--split", "0", "--out", parts}).Status, 0);
  const std::string checkpoint = (dir / "task.checkpoint").string();
  const std::string output = (dir / "task.jsonl").string();
  const std::vector<std::string> args = {
      "solve",    "--subproblem", parts + "/manifest.json", "--threads", "1", "--quiet",
      "--output", output,         "--checkpoint",           checkpoint};
  const TChild child = RunAndInterrupt(args, SIGTERM);
  EXPECT_EQ(child.Status, 128 + SIGTERM);
  const cli::TJsonLine stopped(testing::ReadBytes(output));
  EXPECT_EQ(stopped.Text("complete"), "false");
  const auto saved = nlohmann::json::parse(testing::ReadBytes(checkpoint));
  EXPECT_FALSE(saved["open"].empty());

  ASSERT_EQ(cli::RunTool(args).Status, 0);
  EXPECT_FALSE(std::filesystem::exists(checkpoint));
  const cli::TJsonLine done(testing::ReadBytes(output));
  EXPECT_EQ(done.Text("complete"), "true");
  EXPECT_GT(done["nodes"].get<std::uint64_t>(), stopped["nodes"].get<std::uint64_t>());
  const cli::TRun merged = cli::RunTool({"merge", parts + "/manifest.json", output});
  EXPECT_NE(merged.Out.find("L final: 805\nOptimal: proven\n"), std::string::npos) << merged.Out;
}

}  // namespace
}  // namespace tolvane
