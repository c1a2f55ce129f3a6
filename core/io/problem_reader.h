// The one way into the program for a problem: a data file or QAPLIB text, read from a path or
// from bytes already in memory and told apart by content (a data file's second byte is always
// 0; text never holds a 0 byte). Nothing outside the core opens or decodes a problem file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "io/qaplib_text.h"
#include "problem/qap_instance.h"
#include "problem/result.h"

namespace tolvane {

enum class TProblemForm { DataFile, QaplibText };

enum class TReadFault {
  OpenFailed,       // the file cannot be opened for reading, or is a folder
  ReadFailed,       // the system failed a read of text
  CountUnreadable,  // a data file shorter than its count word (or its read failed)
  CountOutOfRange,  // a data file whose stored count is not 4 .. 51 (3 .. 50 elements)
  EntryUnreadable,  // a data file too short for its stored count (or its read failed)
  TextTooLarge,     // text longer than kMaxProblemTextBytes
  TextInvalid,      // text that is not a problem (TTextFault::Invalid)
  TextOutOfRange,   // text whose n or an entry is outside the limits (TTextFault::OutOfRange)
};

// Text longer than its cap is refused unread: kMaxProblemTextBytes, or for text that starts
// with an n within the limits, kProblemTextBytesPerEntry for each of its 2 n^2 entries when
// that is more (n = 5000: 1144 MiB; QAPLIB's 10-digit entries with a separator take 11).
inline constexpr std::size_t kMaxProblemTextBytes = std::size_t{32} << 20;
inline constexpr std::size_t kProblemTextBytesPerEntry = 24;

// The cap of text that starts with start (its first bytes, without a byte order mark).
std::size_t ProblemTextCap(std::string_view start, const TQaplibLimits& limits = {});

struct TProblemRead {
  TProblemForm Form = TProblemForm::DataFile;
  TQapInstance Instance;
};

// The problem, or the fault: its kind, a one-line message naming the file and the fault
// ("in.dat: file too short: no element count (Read beyond end of file)") and, for data file
// faults, the fault alone as the data file loader words it (Detail: "Read beyond end of file").
using TReadResult = TResult<TProblemRead, TReadFault>;

// Reads the problem at path. A data file is read only as far as its stored count needs; text is
// read whole up to its cap (ProblemTextCap) and held while it parses: at n = 5000 the text
// (about 200 MB with 3-digit entries) and the instance's two matrices of int64 (400 MB). Pipes and
// named pipes read as files do (a named pipe without a writer reads as empty). Text within limits
// parses; the default limits are tolvane-cli's (n up to 5000, entries up to 2^31 - 1).
TReadResult ReadProblemFile(const std::filesystem::path& path, const TQaplibLimits& limits = {});

// The same for bytes already read; name stands for the file in messages.
TReadResult ReadProblemBytes(std::string_view bytes, const std::string& name,
                             const TQaplibLimits& limits = {});

}  // namespace tolvane
