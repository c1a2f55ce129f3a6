#include "io/problem_reader.h"

#include <cerrno>
#include <utility>

#include "io/data_file.h"
#include "io/file_io.h"

namespace tolvane {
namespace {

using file_io::FailureText;
using file_io::SystemText;

// A text editor may start a UTF-8 file with a byte-order mark.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Enough of the start to tell text from a data file whose count word is out of range.
constexpr std::size_t kSniffBytes = 4096;

std::string_view WithoutBom(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  return bytes;
}

// A data file's second byte is 0 (its count is below 256); text never holds a 0 byte.
bool MayBeText(std::string_view start) { return start.size() >= 2 && start[1] != '\0'; }

TReadResult Fail(TReadFault kind, const std::string& name, const std::string& what,
                 std::string detail = {}) {
  return {kind, name + ": " + what, std::move(detail)};
}

TReadFault ReadFaultOf(TLoadFault fault) {
  switch (fault) {
    case TLoadFault::OpenFailed:
      return TReadFault::OpenFailed;
    case TLoadFault::CountUnreadable:
      return TReadFault::CountUnreadable;
    case TLoadFault::CountOutOfRange:
      return TReadFault::CountOutOfRange;
    case TLoadFault::EntryUnreadable:
      break;
  }
  return TReadFault::EntryUnreadable;
}

TReadResult DecodeDataFile(std::string_view bytes, const std::string& name) {
  TProblem problem;
  // Every count is accepted here, so a sound file is always adopted.
  const TLoadResult loaded = LoadDataFileBytes(
      problem, bytes, [](std::uint16_t) { return true; }, [] {});
  if (!loaded) {
    return Fail(ReadFaultOf(loaded.Kind()), name, loaded.Message(), loaded.Failure().Detail);
  }
  return TProblemRead{TProblemForm::DataFile, QapInstanceFromProblem(problem)};
}

TReadResult DecodeText(std::string_view bytes, const std::string& name,
                       const TQaplibLimits& limits) {
  if (bytes.size() > kMaxProblemTextBytes) {
    return Fail(TReadFault::TextTooLarge, name,
                "too large for a problem in text form (more than " +
                    std::to_string(kMaxProblemTextBytes >> 20) + " MiB)");
  }
  TTextResult parsed = ParseQaplibInstance(WithoutBom(bytes), limits);
  if (!parsed) {
    return Fail(
        parsed.Kind() == TTextFault::Invalid ? TReadFault::TextInvalid : TReadFault::TextOutOfRange,
        name, "not a valid problem: " + parsed.Message(), parsed.Message());
  }
  return TProblemRead{TProblemForm::QaplibText, std::move(*parsed)};
}

}  // namespace

TReadResult ReadProblemBytes(std::string_view bytes, const std::string& name,
                             const TQaplibLimits& limits) {
  const std::string_view start = WithoutBom(bytes.substr(0, kSniffBytes));
  if (MayBeText(bytes) && LooksLikeText(start)) return DecodeText(bytes, name, limits);
  return DecodeDataFile(bytes, name);
}

TReadResult ReadProblemFile(const std::filesystem::path& path, const TQaplibLimits& limits) {
  const std::string name = path.string();
  file_io::TFileDescriptor file;
  if (const int error = file_io::OpenForReading(path, file)) {
    if (error == EISDIR)
      return Fail(TReadFault::OpenFailed, name, "is a directory", SystemText(error));
    return Fail(TReadFault::OpenFailed, name, "cannot open: " + SystemText(error),
                SystemText(error));
  }
  auto readFailed = [&](int error, std::size_t had) {
    const TReadFault kind = had < 2 ? TReadFault::CountUnreadable : TReadFault::EntryUnreadable;
    return Fail(kind, name, "cannot read: " + SystemText(error), FailureText(error));
  };

  // Two bytes tell a data file, which is then read only as far as its count needs (a pipe keeps
  // the rest); text, or what may be text, is read on up to one byte past the cap, so that
  // anything larger is refused unread.
  std::string bytes;
  if (const int error = ReadDataFileImage(file.get(), bytes))
    return readFailed(error, bytes.size());
  if (MayBeText(bytes)) {
    if (const int error = file_io::ReadMore(file.get(), bytes, kSniffBytes - bytes.size())) {
      return Fail(TReadFault::ReadFailed, name, "cannot read: " + SystemText(error));
    }
    if (LooksLikeText(WithoutBom(bytes)) && bytes.size() == kSniffBytes) {
      bool tooLarge = false;
      if (const int error = file_io::ReadAll(file.get(), bytes, kMaxProblemTextBytes, tooLarge)) {
        return Fail(TReadFault::ReadFailed, name, "cannot read: " + SystemText(error));
      }
    }
  }
  if (const int error = file.Close()) return readFailed(error, bytes.size());
  return ReadProblemBytes(bytes, name, limits);
}

}  // namespace tolvane
