#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

#include "io/file_io.h"

namespace tolvane {
namespace {

using file_io::FailureText;
using file_io::SystemText;
using file_io::TFileDescriptor;

TSaveResult Failure(TSaveFault kind, std::string fault) {
  std::string message =
      (kind == TSaveFault::CreateFailed ? "cannot create: " : "cannot write: ") + fault;
  return {kind, std::move(message), std::move(fault)};
}

// A name beside the target, unique within this process; creation uses O_EXCL, so a clash with
// another process is retried, never shared. A file name may have at most 255 bytes, so a long
// target name is shortened here (at a character boundary): the temporary name then fits
// wherever the target's own name does.
std::filesystem::path TemporaryName(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  constexpr std::size_t kNameMax = 255;
  const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  std::string name = target.filename().string();
  if (const std::size_t room = kNameMax - 1 - suffix.size(); name.size() > room) {
    name.resize(room);
    auto byte = [&name] { return static_cast<unsigned char>(name.back()); };
    while (!name.empty() && (byte() & 0xC0) == 0x80) name.pop_back();  // continuation bytes
    if (!name.empty() && byte() >= 0xC0) name.pop_back();              // their lead byte
  }
  return target.parent_path() / ("." + name + suffix);
}

}  // namespace

TSaveResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path target = path;
  std::error_code ec;
  // Follow links one by one: the file a link names may not exist yet, and then the new file
  // belongs where the link points, not in place of the link.
  for (int hops = 0; std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec));
       ++hops) {
    if (hops == 40) return Failure(TSaveFault::CreateFailed, SystemText(ELOOP));
    const std::filesystem::path linked = std::filesystem::read_symlink(target, ec);
    if (ec) return Failure(TSaveFault::CreateFailed, ec.message());
    target = linked.is_absolute() ? linked : target.parent_path() / linked;
  }
  if (target.filename().empty()) return Failure(TSaveFault::CreateFailed, SystemText(EISDIR));

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return Failure(TSaveFault::CreateFailed, SystemText(errno));
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return Failure(TSaveFault::CreateFailed, SystemText(EISDIR));
    if (!S_ISREG(existing.st_mode)) return Failure(TSaveFault::CreateFailed, "not a regular file");
    // A file with no write permission at all is read-only for everybody, root included, as a
    // plain overwrite would find it on most systems.
    if ((existing.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
      return Failure(TSaveFault::CreateFailed, SystemText(EACCES));
    }
  }

  std::filesystem::path temporary;
  TFileDescriptor file;
  for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
    temporary = TemporaryName(target);
    file =
        TFileDescriptor(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0 && errno != EEXIST)
      return Failure(TSaveFault::CreateFailed, SystemText(errno));
  }
  if (file.get() < 0) return Failure(TSaveFault::CreateFailed, SystemText(EEXIST));

  // From here on a failure removes the temporary file; the target has not been touched.
  auto writeFailed = [&](int error) {
    file.Close();
    ::unlink(temporary.c_str());
    return Failure(TSaveFault::WriteFailed, FailureText(error));
  };
  if (exists) {
    if (::fchmod(file.get(), existing.st_mode & 07777) != 0) return writeFailed(errno);
    if (::geteuid() == 0 && ::fchown(file.get(), existing.st_uid, existing.st_gid) != 0) {
      return writeFailed(errno);
    }
  }
  if (const int error = file_io::WriteFully(file.get(), bytes.data(), bytes.size())) {
    return writeFailed(error);
  }
  if (::fsync(file.get()) != 0) return writeFailed(errno);
  if (const int error = file.Close()) return writeFailed(error);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return writeFailed(errno);

  // Make the rename durable too. Some file systems cannot sync a folder (EINVAL), and a folder
  // that may be written but not read cannot be opened at all; the new file is complete and in
  // place then, so that alone is no failure.
  const auto folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  TFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0 && ::fsync(dir.get()) != 0 && errno != EINVAL) {
    return Failure(TSaveFault::WriteFailed, FailureText(errno));
  }
  return {};
}

void IgnoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace tolvane
