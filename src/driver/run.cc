#include "driver/run.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "backends/cprover.h"
#include "backends/remopla.h"
#include "driver/input_check.h"
#include "model/failure.h"
#include "model/writer.h"
#include "parser/parser.h"
#include "seq/seq.h"

namespace quorvel {

namespace {

const char kHint[] = "\n Use ./quorvel --help for details.";

// A path that cannot be examined counts as missing.
bool isFileNotDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Everything already printed must come before the failure line.
void failureLine(std::string_view line) {
  std::cout.flush();
  std::cerr << line << '\n';
}

std::string describe(std::string_view program, const FileFailure& f) {
  return std::string(program) + ": " + f.path + ": " + f.operation + ": " + f.kind + " (" + f.osText + ")";
}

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

// Whether both paths name one file, through whatever links.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void writeDestination(const Quorvel& options, const ConcProgram* program) {
  writeFile(options.dest, [&](Writer& out) {
    const Program* sequential = concToSeq3(options.k, program);
    if (options.syntax == VerifSyntax::Remopla)
      transProg(out, options.n, sequential);
    else
      transProgCP(out, sequential);
  });
}

// Console output that could not be written must not end as a success.
int finish(int status, std::string_view program) {
  errno = 0;
  std::cout.flush();
  if (std::cout || status != 0) return status;
  int err = errno != 0 ? errno : EIO;
  std::cerr << describe(program, FileFailure::fromErrno("<stdout>", "hPutBuf", err)) << '\n';
  return 1;
}

int runChecked(std::span<const std::string> args, std::string_view program) {
  CommandLine line = parseCommandLine(args);
  switch (line.outcome) {
    case CommandLine::Outcome::Error:
      failureLine(line.text);
      return 1;
    case CommandLine::Outcome::Help:
    case CommandLine::Outcome::Version:
      std::cout << line.text;
      return 0;
    case CommandLine::Outcome::Run:
      break;
  }
  const Quorvel& options = line.options;
  if (auto message = refusal(options)) {
    std::cout << *message << '\n';
    return 0;
  }

  std::cout << doString(options) << '\n';
  std::cout << "\nParsing .." << '\n';
  const ConcProgram* parsed = parseProg(options.src);
  if (!parsed) {
    std::cout << ":( Exit: Parse error ):" << '\n';
    return 0;
  }
  std::cout << "\nTransforming .." << '\n';
  std::cout << "\nTranslating .." << '\n';
  if (auto violation = checkInput(options.k, parsed)) {
    failureLine(std::string(program) + ": " + options.src + ": " + *violation);
    return 1;
  }
  if (sameFile(options.src, options.dest)) {
    failureLine(std::string(program) + ": " + options.dest + ": the destination is the source file " + options.src);
    return 1;
  }
  writeDestination(options, parsed);
  std::cout << "\nTransformation done! Output: " << options.dest << " file." << '\n';
  std::cout << "\n" << '\n';
  return 0;
}

}  // namespace

std::string programName(const char* argv0) {
  if (!argv0 || !*argv0) return "quorvel";
  std::string_view path(argv0);
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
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

std::optional<std::string> refusal(const Quorvel& o) {
  if (!o.syntax)
    return std::string(
               "Please specify to which verification syntax you would like your transformed code to be written in: "
               "REMOPLA or CPROVER.") +
           kHint;
  if (o.src.empty()) return std::string("Specify a source file please ..") + kHint;
  if (o.dest.empty()) return std::string("Specify a destination file please ..") + kHint;
  if (!isFileNotDirectory(o.src)) return "The source file you specified \"" + o.src + "\" does not exist.";
  if (o.k == -1) return std::string("Specify a value for the context switch budget K ..") + kHint;
  if (o.syntax == VerifSyntax::Remopla && o.n == -1)
    return std::string("You need to specify a value for the Remopla default integer size.") + kHint;
  return std::nullopt;
}

int run(std::span<const std::string> args, std::string_view program) {
  int status;
  try {
    status = runChecked(args, program);
  } catch (const FileFailure& f) {
    failureLine(describe(program, f));
    status = 1;
  } catch (const ProgramFailure& f) {
    failureLine(std::string(program) + ": " + f.what());
    status = 1;
  } catch (const std::bad_alloc&) {
    failureLine(std::string(program) + ": out of memory");
    status = 1;
  } catch (const std::exception& e) {
    failureLine(std::string(program) + ": " + e.what());
    status = 1;
  }
  return finish(status, program);
}

}  // namespace quorvel
