#include "io/problem_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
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

bool IsTextByte(char ch) { return ch != '\0' && LooksLikeText(std::string_view(&ch, 1)); }

// What bytes that are no data file look like when they are text after all, in words ("UTF-16",
// "a NUL byte at offset 12"); empty otherwise. Only asked once the data file has failed, so a
// sound data file is never taken for text.
std::string TextLook(std::string_view bytes) {
  const std::string_view start = bytes.substr(0, kSniffBytes);
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) return "UTF-16";
  if (start.size() >= 4) {
    // ASCII in UTF-16: every other byte 0 (the high one, second in little-endian order).
    for (const std::size_t high : {std::size_t{1}, std::size_t{0}}) {
      bool utf16 = true;
      for (std::size_t k = 0; k + 1 < start.size() && utf16; k += 2) {
        utf16 = start[k + high] == '\0' && IsTextByte(start[k + 1 - high]);
      }
      if (utf16) return "UTF-16";
    }
  }
  const std::size_t nul = start.find('\0');
  if (nul == std::string_view::npos) return {};
  std::size_t nuls = 0;
  bool digit = false;
  for (const char ch : start) {
    if (ch == '\0') {
      ++nuls;
    } else if (!LooksLikeText(std::string_view(&ch, 1))) {
      return {};
    } else {
      digit = digit || (ch >= '0' && ch <= '9');
    }
  }
  // A data file's small entries leave at least every other byte 0; text holds a stray one.
  if (!digit || 4 * nuls >= start.size()) return {};
  return "a NUL byte at offset " + std::to_string(nul);
}

TReadResult DecodeDataFile(std::string_view bytes, const std::string& name) {
  TProblem problem;
  // Every count is accepted here, so a sound file is always adopted.
  const TLoadResult loaded = LoadDataFileBytes(
      problem, bytes, [](std::uint16_t) { return true; }, [] {});
  if (!loaded) {
    if (const std::string look = TextLook(bytes); !look.empty()) {
      // The data file's kind stays (the window's own message for it); the words name the
      // text.
      return Fail(ReadFaultOf(loaded.Kind()), name,
                  "not a data file: it looks like text (" + look +
                      "), but a problem in text form holds only digits, blanks and line breaks "
                      "in ASCII or UTF-8",
                  loaded.Message());
    }
    return Fail(ReadFaultOf(loaded.Kind()), name, loaded.Message(), loaded.Failure().Detail);
  }
  return TProblemRead{TProblemForm::DataFile, QapInstanceFromProblem(problem)};
}

TReadResult DecodeText(std::string_view bytes, const std::string& name,
                       const TQaplibLimits& limits) {
  const std::size_t cap = ProblemTextCap(WithoutBom(bytes.substr(0, kSniffBytes)), limits);
  if (bytes.size() > cap) {
    return Fail(
        TReadFault::TextTooLarge, name,
        "too large for a problem in text form (more than " + std::to_string(cap >> 20) + " MiB)");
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

std::size_t ProblemTextCap(std::string_view start, const TQaplibLimits& limits) {
  std::size_t at = 0;
  while (at < start.size() && std::isspace(static_cast<unsigned char>(start[at])) != 0) ++at;
  std::uint64_t n = 0;
  std::size_t digits = 0;
  while (at < start.size() && digits < 10 && start[at] >= '0' && start[at] <= '9') {
    n = 10 * n + static_cast<std::uint64_t>(start[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0 || n > static_cast<std::uint64_t>(std::max(0, limits.MaxElements))) {
    return kMaxProblemTextBytes;
  }
  return std::max<std::size_t>(kMaxProblemTextBytes, 2 * n * n * kProblemTextBytesPerEntry);
}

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
      return {TReadFault::OpenFailed, name + " is a folder, not a problem file", SystemText(error)};
    return {TReadFault::OpenFailed, "cannot open " + name + ": " + SystemText(error),
            SystemText(error)};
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
      const std::size_t cap = ProblemTextCap(WithoutBom(bytes), limits);
      if (const int error = file_io::ReadAll(file.get(), bytes, cap, tooLarge)) {
        return Fail(TReadFault::ReadFailed, name, "cannot read: " + SystemText(error));
      }
    }
  }
  if (const int error = file.Close()) return readFailed(error, bytes.size());
  return ReadProblemBytes(bytes, name, limits);
}

}  // namespace tolvane
