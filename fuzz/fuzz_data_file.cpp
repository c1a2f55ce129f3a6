// The data file reader on arbitrary bytes. The first input byte chooses the answer to the count
// question and the element count of the problem already held; the rest is the file. Each load
// is checked against what the bytes call for: the outcome, the count question asked only for a
// complete file of another count, nothing changed unless loaded, the entries equal to the
// file's words when loaded; and, through a named pipe, that exactly the bytes needed are read.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "io/data_file.h"

namespace tolvane::fuzz {
namespace {

constexpr std::size_t kMaxFileBytes = 60000;  // below a pipe's capacity, far above 50 elements

struct TExpected {
  std::optional<TLoadFault> Fault;  // nothing: the file is sound
  TAdoption Adoption = TAdoption::Adopted;
  std::uint16_t Stored = 0;
  std::size_t BytesRead = 0;
  bool Asked = false;
};

TExpected Expect(const std::uint8_t* file, std::size_t size, std::uint16_t heldGridSize,
                 bool answer) {
  constexpr TAdoption kAdopted = TAdoption::Adopted;
  if (size < 2) return {TLoadFault::CountUnreadable, kAdopted, 0, size, false};
  const std::uint16_t stored = WordAt(file, 0);
  if (stored < MinElements + 1 || stored > MaxElements + 1)
    return {TLoadFault::CountOutOfRange, kAdopted, stored, 2, false};
  const std::size_t needed = DataFileSize(stored - 1);
  if (size < needed) return {TLoadFault::EntryUnreadable, kAdopted, stored, size, false};
  if (stored == heldGridSize) return {std::nullopt, kAdopted, stored, needed, false};
  return {std::nullopt, answer ? kAdopted : TAdoption::Declined, stored, needed, true};
}

// "fault N" or "adoption N".
std::string OutcomeText(const std::optional<TLoadFault>& fault, TAdoption adoption) {
  return fault ? "fault " + std::to_string(static_cast<int>(*fault))
               : "adoption " + std::to_string(static_cast<int>(adoption));
}

bool SameOutcome(const TExpected& expected, const TLoadResult& result) {
  if (!result) return expected.Fault == result.Kind();
  return !expected.Fault && *result == expected.Adoption;
}

std::string Describe(const TExpected& expected, const TLoadResult& result) {
  const std::string got =
      result ? OutcomeText(std::nullopt, *result) : OutcomeText(result.Kind(), TAdoption::Adopted);
  return "expected " + OutcomeText(expected.Fault, expected.Adoption) + ", got " + got + " (" +
         result.Message() + ")";
}

bool Names(const std::string& message, const std::string& part) {
  return message.find(part) != std::string::npos;
}

// Loads path into a copy of held and checks the result against expected.
void LoadAndCheck(const std::filesystem::path& path, const TProblem& held, bool answer,
                  const std::uint8_t* file, const TExpected& expected) {
  TProblem problem = held;
  int asked = 0;
  int changed = 0;
  const TLoadResult result = LoadDataFile(
      problem, path,
      [&](std::uint16_t stored) {
        ++asked;
        FUZZ_CHECK(stored == expected.Stored, "asked with another count");
        FUZZ_CHECK(SameProblem(problem, held), "problem changed before the question");
        return answer;
      },
      [&] {
        ++changed;
        FUZZ_CHECK(problem.GridSize == expected.Stored, "count not yet taken when announced");
      });

  FUZZ_CHECK(SameOutcome(expected, result), Describe(expected, result));
  FUZZ_CHECK(asked == (expected.Asked ? 1 : 0), "count question asked " + std::to_string(asked));
  if (!result || *result == TAdoption::Declined) {
    FUZZ_CHECK(SameProblem(problem, held), "a load that failed changed the problem");
    FUZZ_CHECK(changed == 0, "count change announced by a load that failed");
    if (result) return;
    FUZZ_CHECK(!result.Message().empty(), "a failure without a message");
    const std::string& message = result.Message();
    const std::string count = std::to_string(expected.Stored - 1);
    switch (result.Kind()) {
      case TLoadFault::CountUnreadable:
        FUZZ_CHECK(result.Failure().Detail == "Read beyond end of file", message);
        break;
      case TLoadFault::EntryUnreadable:
        FUZZ_CHECK(result.Failure().Detail == "Read beyond end of file", message);
        FUZZ_CHECK(Names(message, "for its " + count + " elements"), "stored count misreported");
        break;
      case TLoadFault::CountOutOfRange:
        FUZZ_CHECK(Names(message, "element count " + count + " is"), "stored count misreported");
        break;
      case TLoadFault::OpenFailed:
        break;
    }
    return;
  }

  FUZZ_CHECK(changed == (expected.Asked ? 1 : 0), "count change announced wrongly");
  FUZZ_CHECK(problem.GridSize >= MinElements + 1 && problem.GridSize <= MaxElements + 1,
             "loaded count out of range");
  TProblem want = held;
  want.GridSize = expected.Stored;
  const int n = expected.Stored - 1;
  std::size_t word = 1;
  for (TWorkMatrix* matrix : {&want.MatrixC, &want.MatrixD}) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j)
        (*matrix)[i].Values[static_cast<std::size_t>(j)] = WordAt(file, word++);
    }
  }
  FUZZ_CHECK(SameProblem(problem, want), "loaded entries differ from the file's words");
}

void WriteRegularFile(const std::filesystem::path& path, const std::uint8_t* data,
                      std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0, "cannot create the input file");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, data + done, size - done);
    FUZZ_CHECK(put > 0, "cannot write the input file");
    done += static_cast<std::size_t>(put);
  }
  FUZZ_CHECK(::close(fd) == 0, "cannot close the input file");
}

// The same bytes through a named pipe whose writer has gone: the reader sees them and then the
// end. What is left in the pipe afterwards shows how much the load read.
void CheckThroughPipe(const TProblem& held, bool answer, const std::uint8_t* file, std::size_t size,
                      const TExpected& expected) {
  static const std::filesystem::path fifo = [] {
    const auto path = ScratchDir() / "pipe.dat";
    FUZZ_CHECK(::mkfifo(path.c_str(), 0600) == 0, "mkfifo failed");
    return path;
  }();
  const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  FUZZ_CHECK(keep >= 0, "cannot open the pipe for reading");
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  FUZZ_CHECK(writer >= 0, "cannot open the pipe for writing");
  if (size > 0)
    FUZZ_CHECK(::write(writer, file, size) == static_cast<ssize_t>(size), "short pipe write");
  ::close(writer);

  LoadAndCheck(fifo, held, answer, file, expected);

  int left = -1;
  FUZZ_CHECK(::ioctl(keep, FIONREAD, &left) == 0, "FIONREAD failed");
  FUZZ_CHECK(static_cast<std::size_t>(left) == size - expected.BytesRead,
             "read " + std::to_string(size - static_cast<std::size_t>(left)) + " bytes, needed " +
                 std::to_string(expected.BytesRead));
  ::close(keep);
}

}  // namespace
}  // namespace tolvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvane;
  using namespace tolvane::fuzz;
  if (size < 1 || size - 1 > kMaxFileBytes) return -1;
  const std::uint8_t control = data[0];
  const std::uint8_t* file = data + 1;
  const std::size_t fileSize = size - 1;

  const bool answer = (control & 1) != 0;
  std::uint16_t held = static_cast<std::uint16_t>(MinElements + 1 + (control >> 2) % 48);
  // Half the time the held count is the file's own, so that no question is asked.
  if ((control & 2) != 0 && fileSize >= 2) {
    const std::uint16_t stored = WordAt(file, 0);
    if (stored >= MinElements + 1 && stored <= MaxElements + 1) held = stored;
  }
  const TProblem problem = NoiseProblem(static_cast<std::uint32_t>(size) * 31u + control, held);
  const TExpected expected = Expect(file, fileSize, held, answer);

  const std::filesystem::path path = ScratchDir() / "input.dat";
  WriteRegularFile(path, file, fileSize);
  LoadAndCheck(path, problem, answer, file, expected);
  CheckThroughPipe(problem, answer, file, fileSize, expected);
  return 0;
}
