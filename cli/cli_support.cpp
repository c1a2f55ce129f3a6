#include "cli_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>

#include "data_file.h"
#include "file_io.h"
#include "qaplib_text.h"

namespace tolvane::cli {

const char* const kUsage =
    "usage: tolvane-cli place FILE [--json]\n"
    "       tolvane-cli convert IN OUT [--to dat|qaplib]\n"
    "       tolvane-cli improve FILE [--seconds S | --iterations N] [--seed K] [--json]\n"
    "       tolvane-cli solve FILE [--seconds S] [--threads T] [--json] [--quiet]\n"
    "       tolvane-cli bound FILE [--json]\n";

namespace {

// A text problem for 50 elements with 5-digit entries is about 30 KB; far larger input is
// refused rather than read whole.
constexpr std::size_t kMaxTextBytes = 16u << 20;
// A text editor may start a UTF-8 file with a byte-order mark.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kSniffBytes = 4096;

std::string DataFileProblem(const TLoadResult& result) {
  switch (result.Outcome) {
    case TLoadOutcome::Loaded:
    case TLoadOutcome::Declined:
      return {};
    case TLoadOutcome::OpenFailed:
      return "cannot open: " + result.Message;
    case TLoadOutcome::CountUnreadable:
      return "file too short: no element count (" + result.Message + ")";
    case TLoadOutcome::CountOutOfRange:
      return "not a valid data file: " + result.Message;
    case TLoadOutcome::EntryUnreadable:
      return "file too short for its " + std::to_string(result.StoredGridSize - 1) +
             " elements (needs " + std::to_string(DataFileSize(result.StoredGridSize - 1)) +
             " bytes): " + result.Message;
  }
  return "unknown load outcome";
}

}  // namespace

std::optional<TParsedArgs> ParseArgs(const std::vector<std::string>& args,
                                     const std::set<std::string>& valueOptions,
                                     const std::set<std::string>& flagOptions, std::string& error) {
  TParsedArgs parsed;
  bool optionsEnded = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (optionsEnded || arg.size() < 2 || arg.rfind("--", 0) != 0) {
      parsed.Positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    if (valueOptions.count(name) != 0) {
      if (eq != std::string::npos) {
        parsed.Values[name] = arg.substr(eq + 1);
      } else if (k + 1 < args.size()) {
        parsed.Values[name] = args[++k];
      } else {
        error = "option " + name + " needs a value";
        return std::nullopt;
      }
    } else if (flagOptions.count(name) != 0 && eq == std::string::npos) {
      parsed.Flags.insert(name);
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  return parsed;
}

int UsageError(std::ostream& err, std::string_view message) {
  err << kProgram << ": " << message << "\n" << kUsage;
  return kExitUsage;
}

int InputError(std::ostream& err, const std::filesystem::path& path, std::string_view problem) {
  err << kProgram << ": " << path.string() << ": " << problem << "\n";
  return kExitBadInput;
}

std::optional<TProblem> ReadProblemFile(const std::filesystem::path& path, std::string& error) {
  // O_NONBLOCK lets the open of a named pipe without a writer return at once; reads then wait
  // for data as with any reader, and such a pipe reads as empty.
  file_io::TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    error = "cannot open: " + file_io::SystemText(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    error = "cannot open: " + file_io::SystemText(errno);
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "is a directory";
    return std::nullopt;
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
    error = "cannot read: " + file_io::SystemText(errno);
    return std::nullopt;
  }
  // Appends up to `more` bytes; false (with error set) on a read failure.
  std::string bytes;
  auto readMore = [&](std::size_t more) {
    const std::size_t had = bytes.size();
    bytes.resize(had + more);
    const long got = file_io::ReadFully(file.get(), bytes.data() + had, more);
    if (got < 0) {
      error = "cannot read: " + file_io::SystemText(static_cast<int>(-got));
      return false;
    }
    bytes.resize(had + static_cast<std::size_t>(got));
    return true;
  };

  if (!readMore(kSniffBytes)) return std::nullopt;
  std::string_view head = bytes;
  if (head.substr(0, kUtf8Bom.size()) == kUtf8Bom) head.remove_prefix(kUtf8Bom.size());
  // Every data file has 0 as its second byte (the element count is below 256); text never
  // holds a 0 byte.
  const bool text = head.size() >= 2 && head[1] != '\0' && LooksLikeText(head);
  if (!text) {
    // A data file: at most the bytes its stored count needs, however long the input is.
    if (bytes.size() >= 2) {
      const auto count =
          static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8);
      if (IsValidElementCount(count - 1) && bytes.size() < DataFileSize(count - 1) &&
          !readMore(DataFileSize(count - 1) - bytes.size())) {
        return std::nullopt;
      }
    }
    TProblem problem;
    const TLoadResult result = LoadDataFileBytes(
        problem, bytes, [](std::uint16_t) { return true; }, [] {});
    if (result.Outcome != TLoadOutcome::Loaded) {
      error = DataFileProblem(result);
      return std::nullopt;
    }
    return problem;
  }

  // Text: read on up to one byte past the limit, so that anything larger is refused unread.
  if (bytes.size() == kSniffBytes && !readMore(kMaxTextBytes + 1 - bytes.size())) {
    return std::nullopt;
  }
  if (bytes.size() > kMaxTextBytes) {
    error = "too large for a problem in text form (more than " +
            std::to_string(kMaxTextBytes >> 20) + " MiB)";
    return std::nullopt;
  }
  head = bytes;
  if (head.substr(0, kUtf8Bom.size()) == kUtf8Bom) head.remove_prefix(kUtf8Bom.size());
  std::string parseError;
  auto problem = ParseQaplibText(head, parseError);
  if (!problem) error = "not a valid problem: " + parseError;
  return problem;
}

std::string LengthNumber(double length) {
  // Lengths are exact multiples of 0.5 far below 2^53, so twice the length is a whole number.
  const auto twice = static_cast<long long>(std::llround(length * 2));
  std::string text = std::to_string(twice / 2);
  if (twice % 2 != 0) text += ".5";
  return text;
}

std::string PairsJson(const TProblem& placed) {
  std::string json = "[";
  for (int k = 1; k <= placed.ElementCount(); ++k) {
    if (k > 1) json += ", ";
    json += "[" + std::to_string(placed.MatrixC[k].Id) + ", " +
            std::to_string(placed.MatrixD[k].Id) + "]";
  }
  return json + "]";
}

}  // namespace tolvane::cli
