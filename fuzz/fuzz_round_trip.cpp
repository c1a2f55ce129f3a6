// Save, load, save again: bytes -> a problem (the first byte gives n, the rest the entries of C
// and D, and also noise in the unused rows and columns) -> SaveDataFile -> LoadDataFile. The
// file must be exactly the problem's words, the load must give back the same entries, a second
// save the same bytes, and no temporary file may be left beside the target.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "io/data_file.h"

namespace tolvane::fuzz {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  FUZZ_CHECK(in.good(), "cannot read back " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CheckOnlyFile(const std::filesystem::path& target) {
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
    ++entries;
    FUZZ_CHECK(entry.path() == target, "left behind: " + entry.path().string());
  }
  FUZZ_CHECK(entries == 1, "the saved file is missing");
}

}  // namespace
}  // namespace tolvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvane;
  using namespace tolvane::fuzz;
  if (size < 1) return -1;
  const int n = MinElements + data[0] % (MaxElements - MinElements + 1);
  TProblem problem =
      NoiseProblem(static_cast<std::uint32_t>(size), static_cast<std::uint16_t>(n + 1));
  // Entries in file order from the input's words; where the input runs out, the noise stays.
  std::size_t word = 0;
  const std::size_t words = (size - 1) / 2;
  for (TWorkMatrix* matrix : {&problem.MatrixC, &problem.MatrixD}) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n && word < words; ++j, ++word)
        (*matrix)[i].Values[static_cast<std::size_t>(j)] = WordAt(data + 1, word);
    }
  }

  // Written by hand here, so the check does not rest on EncodeDataFile alone.
  std::string want;
  auto put = [&want](std::uint16_t value) {
    want.push_back(static_cast<char>(value & 0xFF));
    want.push_back(static_cast<char>(value >> 8));
  };
  put(static_cast<std::uint16_t>(n + 1));
  for (const TWorkMatrix* matrix : {&problem.MatrixC, &problem.MatrixD}) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) put((*matrix)[i].Values[static_cast<std::size_t>(j)]);
    }
  }

  const std::filesystem::path target = ScratchDir() / "round trip.dat";
  const TSaveResult saved = SaveDataFile(problem, target);
  FUZZ_CHECK(saved.Ok(), "save failed: " + saved.Message());
  const std::string bytes = ReadAll(target);
  FUZZ_CHECK(bytes == want, "the file is not the problem's words");
  FUZZ_CHECK(bytes.size() == DataFileSize(n), "wrong file size");
  CheckOnlyFile(target);

  // Load into a problem of another count (accepted) and of the same count (not asked).
  for (const std::uint16_t heldGridSize :
       {static_cast<std::uint16_t>(n == 3 ? 5 : 4), static_cast<std::uint16_t>(n + 1)}) {
    TProblem loaded = NoiseProblem(static_cast<std::uint32_t>(size) + 7u, heldGridSize);
    int asked = 0;
    const TLoadResult result = LoadDataFile(
        loaded, target,
        [&](std::uint16_t) {
          ++asked;
          return true;
        },
        [] {});
    FUZZ_CHECK(result.Ok() && *result == TAdoption::Adopted, "load failed: " + result.Message());
    FUZZ_CHECK(asked == (heldGridSize != n + 1 ? 1 : 0), "count question asked wrongly");
    FUZZ_CHECK(loaded.GridSize == n + 1, "wrong count after loading");
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        FUZZ_CHECK(loaded.MatrixC[i].Values[jj] == problem.MatrixC[i].Values[jj] &&
                       loaded.MatrixD[i].Values[jj] == problem.MatrixD[i].Values[jj],
                   "entry (" + std::to_string(i) + ", " + std::to_string(j) + ") changed");
      }
    }
    FUZZ_CHECK(SaveDataFile(loaded, target).Ok(), "second save failed");
    FUZZ_CHECK(ReadAll(target) == bytes, "the second save wrote other bytes");
    CheckOnlyFile(target);
  }
  return 0;
}
