// Small POSIX file helpers shared by the data file reader and the atomic writer.
#pragma once

#include <cstddef>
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

// The program's texts for a failed read or write: "Disk full", "File access denied" or
// "I/O error N" with the system's error number.
std::string FailureText(int error);

// The system's description of an errno value ("No such file or directory").
std::string SystemText(int error);

// Reads up to size bytes; returns the count read (short only at end of file) or -errno.
long ReadFully(int fd, char* buffer, std::size_t size);

// Writes all bytes; returns 0 or the errno value of the failure.
int WriteFully(int fd, const char* data, std::size_t size);

}  // namespace tolvane::file_io
