#include "base/files.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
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

// Devices, pipes and the like cannot be replaced: they get the text itself,
// as does a file that no rename can replace. Such a file is opened without
// O_CREAT, which a sticky folder may refuse for a file of another owner.
void writeInPlace(const std::string& path, const std::function<void(Writer&)>& print, int create = O_CREAT) {
  int fd = ::open(path.c_str(), O_WRONLY | create | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw FileFailure::fromErrno(path, "openFile", errno);
  FdGuard guard(fd);
  printInto(fd, path, print);
  if (::close(guard.release()) != 0) throw FileFailure::fromErrno(path, "hClose", errno);
}

// The descriptor, 1 or 2, that is open for writing on the file that path
// names, or -1.
int consoleDescriptor(const std::string& path) {
  struct stat dest;
  if (::stat(path.c_str(), &dest) != 0) return -1;
  for (int fd : {1, 2}) {
    struct stat st;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &st) == 0 && st.st_dev == dest.st_dev &&
        st.st_ino == dest.st_ino)
      return fd;
  }
  return -1;
}

// Reopening what standard output or error writes to would truncate it and
// overwrite what they print: the text goes through their descriptor instead,
// at its offset, after what was printed before. The descriptor stays open
// for the lines that follow.
void writeThrough(int fd, const std::string& path, const std::function<void(Writer&)>& print,
                  const std::function<void()>& flushConsole) {
  if (flushConsole) flushConsole();
  printInto(fd, path, print);
}

// Whether target, a file in folder, is a mount point; the mount ids tell
// also a file bound onto it from the same file system.
bool mountPoint(const std::string& target, const struct stat& file, const std::string& folder,
                const struct stat& dir) {
  struct statx a, b;
  if (::statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &a) == 0 &&
      ::statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &b) == 0 && (a.stx_mask & b.stx_mask & STATX_MNT_ID))
    return a.stx_mnt_id != b.stx_mnt_id;
  return file.st_dev != dir.st_dev;
}

// Whether the process may remove files of others from a sticky folder; in
// doubt it may not, and the file is written in place.
bool mayOverrideOwner() {
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &head, data) != 0) return false;
  return (data[CAP_FOWNER / 32].effective >> (CAP_FOWNER % 32)) & 1;
}

// Whether a new file beside target, an existing regular file, can be renamed
// onto it. Not when target is a mount point, nor when it sits in a sticky
// folder and neither it nor the folder belongs to the process; found out
// before the work, since the rename comes after it.
bool replaceable(const std::string& target, const struct stat& file) {
  std::size_t slash = target.rfind('/') + 1;  // 0 without a slash
  std::string folder = slash ? target.substr(0, slash) : ".";
  struct stat dir;
  if (::stat(folder.c_str(), &dir) != 0) return true;  // the replacement reports it
  if (mountPoint(target, file, folder, dir)) return false;
  uid_t me = ::geteuid();
  return !(dir.st_mode & S_ISVTX) || file.st_uid == me || dir.st_uid == me || mayOverrideOwner();
}

// Writes a new file beside target and renames it onto target once the whole
// text is in it, so that target never holds a partial text. A file that is
// replaced keeps its permissions and, where allowed, its owner; a new file
// gets those that the umask leaves.
void replaceFile(const std::string& path, const std::string& target, const struct stat* old,
                 const std::function<void(Writer&)>& print) {
  if (old) {
    // A file that the user may not write is refused, even where its folder
    // would let a new file take its place.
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

std::span<char> readFile(const std::string& path, const std::function<char*(std::size_t)>& room) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileFailure::fromErrno(path, "openFile", errno);
  FdGuard guard(fd);
  std::size_t capacity = std::size_t{1} << 16;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    capacity = static_cast<std::size_t>(st.st_size) + 1;
  char* text = room(capacity);
  std::size_t length = 0;
  char probe[1 << 12];
  for (;;) {
    // Once the room is full, a small read tells the end from a file that
    // grew since its size was taken.
    const bool full = length + 1 == capacity;
    char* into = full ? probe : text + length;
    const ssize_t got = ::read(fd, into, full ? sizeof probe : capacity - 1 - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileFailure::fromErrno(path, "openFile", errno);
    }
    if (got == 0) break;
    const auto n = static_cast<std::size_t>(got);
    if (full) {
      if (capacity > (std::numeric_limits<std::size_t>::max() - n) / 2) throw std::bad_alloc();
      capacity = 2 * capacity + n;
      char* larger = room(capacity);
      std::memcpy(larger, text, length);
      std::memcpy(larger + length, probe, n);
      text = larger;
    }
    length += n;
  }
  ::close(guard.release());
  return {text, length};
}

void writeFile(const std::string& path, const std::function<void(Writer&)>& print,
               const std::function<void()>& flushConsole) {
  if (int fd = consoleDescriptor(path); fd >= 0) return writeThrough(fd, path, print, flushConsole);
  std::optional<std::string> target = linkTarget(path);
  bool named = target && !target->empty() && target->back() != '/';
  struct stat st;
  if (named && ::lstat(target->c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) {
      if (replaceable(*target, st)) return replaceFile(path, *target, &st, print);
      return writeInPlace(path, print, 0);
    }
  } else if (named && errno == ENOENT) {
    return replaceFile(path, *target, nullptr, print);
  }
  writeInPlace(path, print);
}

}  // namespace quorvel
