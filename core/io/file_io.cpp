#include "io/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace tolvane::file_io {

TFileDescriptor::TFileDescriptor(TFileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TFileDescriptor::~TFileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int TFileDescriptor::Close() {
  if (fd_ < 0) return 0;
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

std::string FailureText(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the process's file-size limit: the file cannot grow, as on a full disk
      return "Disk full";
    case EACCES:
    case EPERM:
    case EROFS:
      return "File access denied";
    default:
      return SystemText(error);
  }
}

std::string SystemText(int error) { return std::generic_category().message(error); }

int OpenForReading(const std::filesystem::path& path, TFileDescriptor& file) {
  // O_NONBLOCK keeps the open of a named pipe without a writer from waiting; it is cleared
  // right after, so reads behave as on any file.
  file = TFileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return errno;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  return 0;
}

TReadCount ReadFully(int fd, char* buffer, std::size_t size) {
  TReadCount result;
  while (result.Count < size) {
    const ssize_t got = ::read(fd, buffer + result.Count, size - result.Count);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.Error = errno;
      break;
    }
    if (got == 0) break;
    result.Count += static_cast<std::size_t>(got);
  }
  return result;
}

int ReadMore(int fd, std::string& bytes, std::size_t more) {
  const std::size_t had = bytes.size();
  bytes.resize(had + more);
  const TReadCount got = ReadFully(fd, bytes.data() + had, more);
  bytes.resize(had + got.Count);
  return got.Error;
}

std::string OpenFailureText(const std::filesystem::path& path, int error) {
  if (error == EISDIR) return path.string() + " is a folder";
  return "cannot open " + path.string() + ": " + SystemText(error);
}

std::string ReadFailureText(const std::filesystem::path& path, int error) {
  if (error == EISDIR) return path.string() + " is a folder";
  return "cannot read " + path.string() + ": " + SystemText(error);
}

int ReadAll(int fd, std::string& bytes, std::size_t limit, bool& tooLarge) {
  tooLarge = false;
  if (bytes.size() > limit) {
    tooLarge = true;
    return 0;
  }
  // A regular file tells its size: one read of that much (and one more byte to see the end).
  // Pipes and files that grow meanwhile take chunks that double with what arrived.
  struct stat info {};
  std::size_t chunk = std::size_t{64} << 10;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    chunk = std::min<std::size_t>(static_cast<std::size_t>(info.st_size), limit) + 1;
    chunk -= std::min(chunk - 1, bytes.size());
  }
  while (true) {
    const std::size_t room = limit + 1 - bytes.size();
    const std::size_t want = std::min(chunk, room);
    const std::size_t had = bytes.size();
    bytes.resize(had + want);
    const TReadCount got = ReadFully(fd, bytes.data() + had, want);
    bytes.resize(had + got.Count);
    if (got.Error) return got.Error;
    if (bytes.size() > limit) {
      tooLarge = true;
      return 0;
    }
    if (got.Count < want) return 0;
    chunk = std::max(chunk, bytes.size());
  }
}

int WriteFully(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return ENOSPC;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace tolvane::file_io
