// Small POSIX file helpers shared by the problem reader and the atomic writer. Failures are
// positive errno values (0 for none), as result.h describes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tolvane::file_io {

// Closes a file descriptor when it goes out of scope.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd = -1) : fd_(fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  TFileDescriptor(TFileDescriptor&& other) noexcept;
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
  ~TFileDescriptor();

  int get() const { return fd_; }
  // Closes now and returns the close's own failure (an errno value) or 0.
  int Close();

 private:
  int fd_;
};

// The program's texts for a failed read or write: "Disk full", "File access denied", else the
// system's description of the error.
std::string FailureText(int error);

// The system's description of an errno value ("No such file or directory").
std::string SystemText(int error);

// Opens path for reading only. A named pipe without a writer opens at once (and then reads as
// empty); reads wait for data as with any other reader. Returns 0 or the errno value of the
// failure; a folder fails with EISDIR.
int OpenForReading(const std::filesystem::path& path, TFileDescriptor& file);

struct TReadCount {
  std::size_t Count = 0;  // bytes read; short only at end of file or on a failure
  int Error = 0;          // errno value of the failure, 0 for none
};

// Reads up to size bytes.
TReadCount ReadFully(int fd, char* buffer, std::size_t size);

// "cannot open PATH: No such file or directory", or "PATH is a folder" for EISDIR: the message
// for a failed OpenForReading.
std::string OpenFailureText(const std::filesystem::path& path, int error);

// "cannot read PATH: " and the system's description of the error.
std::string ReadFailureText(const std::filesystem::path& path, int error);

// Appends the rest of fd to bytes, up to limit bytes in all: the buffer grows with what was
// read (from the file's size when it has one), so a small file costs little whatever the
// limit. Sets tooLarge, and stops, once more than limit bytes are there (limit + 1 of them).
// Returns 0 or the errno value of the failure.
int ReadAll(int fd, std::string& bytes, std::size_t limit, bool& tooLarge);

// Appends up to more bytes from fd to bytes; returns 0 or the errno value of the failure.
int ReadMore(int fd, std::string& bytes, std::size_t more);

// Writes all bytes; returns 0 or the errno value of the failure.
int WriteFully(int fd, const char* data, std::size_t size);

}  // namespace tolvane::file_io
