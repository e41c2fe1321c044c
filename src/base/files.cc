#include "base/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <utility>

#include "base/failure.h"

namespace quorvel {

namespace {

// Closes the descriptor when the write is abandoned by a failure.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Removes the temporary file unless it has been renamed onto the destination.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  ~TempFileGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

// The file that path names once symbolic links in its last component are
// followed; a dangling link names the file it would create. Nothing when the
// chain cannot be followed, or passes a link of /proc (as /dev/stdout does),
// which stands for an open descriptor rather than a path: such a path is
// opened as it is.
std::optional<std::string> linkTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string folder = path.substr(0, path.rfind('/') + 1);
    struct statfs fs;
    if (::statfs(folder.empty() ? "." : folder.c_str(), &fs) != 0 || fs.f_type == PROC_SUPER_MAGIC)
      return std::nullopt;
    char link[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof link) return std::nullopt;
    std::string_view target(link, static_cast<std::size_t>(n));
    path = target.front() == '/' ? std::string(target) : folder + std::string(target);
  }
  return std::nullopt;
}

void printInto(int fd, const std::string& path, const std::function<void(Writer&)>& print) {
  auto out = std::make_unique<Writer>(fd, path);  // the buffer is too big for a stack frame
  print(*out);
  out->flush();
}

// Devices, pipes and the like cannot be replaced: they get the text itself.
void writeInPlace(const std::string& path, const std::function<void(Writer&)>& print) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw FileFailure::fromErrno(path, "openFile", errno);
  FdGuard guard(fd);
  printInto(fd, path, print);
  if (::close(guard.release()) != 0) throw FileFailure::fromErrno(path, "hClose", errno);
}

// Writes a new file beside target and renames it onto target once the whole
// text is in it, so that target never holds a partial text. A file that is
// replaced keeps its permissions and, where allowed, its owner; a new file
// gets those that the umask leaves.
void replaceFile(const std::string& path, const std::string& target, const struct stat* old,
                 const std::function<void(Writer&)>& print) {
  if (old) {
    // An existing file that could not be written in place is refused as before.
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw FileFailure::fromErrno(path, "openFile", errno);
    ::close(fd);
  }
  std::size_t slash = target.rfind('/') + 1;  // 0 without a slash
  // The name stays within the usual limit of 255 bytes for a long target name.
  std::string temp = target.substr(0, slash) + "." + target.substr(slash, 200) + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw FileFailure::fromErrno(path, "openFile", errno);
  FdGuard guard(fd);
  TempFileGuard tempGuard(temp);
  mode_t mode;
  if (old) {
    // Best effort: only a privileged run may give a file away.
    [[maybe_unused]] int owned = ::fchown(fd, old->st_uid, old->st_gid);
    mode = old->st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) throw FileFailure::fromErrno(path, "openFile", errno);
  printInto(fd, path, print);
  if (::close(guard.release()) != 0) throw FileFailure::fromErrno(path, "hClose", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) throw FileFailure::fromErrno(path, "renameFile", errno);
  tempGuard.keep();
}

}  // namespace

std::string readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileFailure::fromErrno(path, "openFile", errno);
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got > 0) {
      bytes.append(buf, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      throw FileFailure::fromErrno(path, "openFile", err);
    }
  }
  ::close(fd);
  return bytes;
}

void writeFile(const std::string& path, const std::function<void(Writer&)>& print) {
  std::optional<std::string> target = linkTarget(path);
  bool named = target && !target->empty() && target->back() != '/';
  struct stat st;
  if (named && ::lstat(target->c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return replaceFile(path, *target, &st, print);
  } else if (named && errno == ENOENT) {
    return replaceFile(path, *target, nullptr, print);
  }
  writeInPlace(path, print);
}

}  // namespace quorvel
