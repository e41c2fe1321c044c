#include "base/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/test_support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing_support::readAll;
using testing_support::writeAll;

const std::string kOld = "a much longer text that was there before\n";

// Enough to fill the writer's buffer a few times over, so that blocks reach
// the file before the print goes wrong.
void bulk(Writer& out) {
  std::string line(1000, 'x');
  for (int i = 0; i < 300; ++i) out.put(line).put('\n');
}

mode_t modeOf(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// The failure reported when a short text is written to path.
std::optional<FileFailure> failureOf(const fs::path& path) {
  try {
    writeFile(path.string(), [](Writer& out) { out.put("x"); });
  } catch (const FileFailure& f) {
    return f;
  }
  return std::nullopt;
}

class WriteFileTest : public testing::Test {
 protected:
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.path())) found.insert(entry.path().filename().string());
    return found;
  }
  fs::path at(const std::string& name) const { return dir_ / name; }

  testing_support::TempDir dir_;
};

TEST_F(WriteFileTest, ReplacesWhatWasThere) {
  writeAll(at("out.c"), kOld);
  writeFile(at("out.c").string(), [](Writer& out) { out.put("new\n"); });
  EXPECT_EQ(readAll(at("out.c")), "new\n");
  EXPECT_EQ(names(), std::set<std::string>{"out.c"});
}

TEST_F(WriteFileTest, WritesMoreThanOneBuffer) {
  writeFile(at("big").string(), bulk);
  EXPECT_EQ(fs::file_size(at("big")), 300u * 1001u);
}

TEST_F(WriteFileTest, MissingFolderIsReportedAndNothingIsCreated) {
  std::optional<FileFailure> f = failureOf(at("missing/x.c"));
  ASSERT_TRUE(f) << "no failure";
  EXPECT_EQ(f->path, at("missing/x.c").string());
  EXPECT_EQ(f->operation, "openFile");
  EXPECT_EQ(f->kind, "does not exist");
  EXPECT_EQ(f->osText, "No such file or directory");
  EXPECT_TRUE(names().empty());
}

// Undoes a limit on the size of written files when the test ends.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_;
  sighandler_t oldHandler_;
};

// However the writing ends early, an existing destination keeps its text and
// its permissions, a new one is not created, and no temporary file remains.
TEST_F(WriteFileTest, AFailureLeavesTheDestinationAsItWas) {
  struct Case {
    const char* what;
    std::function<void(Writer&)> print;
    std::string operation;  // of the FileFailure; empty: the print's own exception
  };
  const Case cases[] = {
      {"a translation that fails midway", [](Writer& out) {
         bulk(out);
         throw ProgramFailure("no rule");
       }, ""},
      {"a failed write", [](Writer& out) {
         FileSizeLimit limit(100000);
         bulk(out);
         out.flush();
       }, "hPutBuf"},
  };
  for (const Case& c : cases) {
    for (bool exists : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (exists ? ", existing destination" : ", new destination"));
      fs::remove_all(at("out.c"));
      if (exists) {
        writeAll(at("out.c"), kOld);
        fs::permissions(at("out.c"), fs::perms(0640));
      }
      try {
        writeFile(at("out.c").string(), c.print);
        ADD_FAILURE() << "no failure";
      } catch (const FileFailure& f) {
        EXPECT_EQ(f.operation, c.operation);
        EXPECT_EQ(f.path, at("out.c").string());
      } catch (const ProgramFailure&) {
        EXPECT_EQ(c.operation, "");
      }
      if (exists) {
        EXPECT_EQ(readAll(at("out.c")), kOld);
        EXPECT_EQ(modeOf(at("out.c")) & 07777, 0640u);
        EXPECT_EQ(names(), std::set<std::string>{"out.c"});
      } else {
        EXPECT_TRUE(names().empty());
      }
    }
  }
}

// Sets the umask for the scope of one test.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST_F(WriteFileTest, PermissionsFollowTheReplacedFileOrTheUmask) {
  Umask umask(027);
  for (mode_t mode : {0600, 0640, 0755, 04711}) {
    SCOPED_TRACE(mode);
    writeAll(at("old.c"), kOld);
    ::chmod(at("old.c").c_str(), mode);
    writeFile(at("old.c").string(), [](Writer& out) { out.put("new"); });
    EXPECT_EQ(readAll(at("old.c")), "new");
    EXPECT_EQ(modeOf(at("old.c")) & 07777, mode);
  }
  writeFile(at("new.c").string(), [](Writer& out) { out.put("new"); });
  EXPECT_EQ(modeOf(at("new.c")), S_IFREG | 0640);
}

TEST_F(WriteFileTest, ARunAsRootKeepsTheOwnerOfTheReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged run may give a file to another user";
  writeAll(at("out.c"), kOld);
  ASSERT_EQ(::chown(at("out.c").c_str(), 4321, 8765), 0);
  writeFile(at("out.c").string(), [](Writer& out) { out.put("new"); });
  struct stat st;
  ASSERT_EQ(::stat(at("out.c").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
}

// Root may replace a file of another owner in a sticky folder of a third
// one, so the file is replaced as any other, not written in place.
TEST_F(WriteFileTest, ARunAsRootReplacesAFileOfAnotherOwnerInAStickyFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged run may replace a file of another owner there";
  fs::create_directory(at("shared"));
  fs::permissions(at("shared"), fs::perms(01777));
  ASSERT_EQ(::chown(at("shared").c_str(), 65533, 65533), 0);  // nor is the folder root's
  writeAll(at("shared/out.c"), kOld);
  ASSERT_EQ(::chown(at("shared/out.c").c_str(), 65534, 65534), 0);
  struct stat before, after;
  ASSERT_EQ(::stat(at("shared/out.c").c_str(), &before), 0);
  writeFile(at("shared/out.c").string(), [](Writer& out) { out.put("new"); });
  ASSERT_EQ(::stat(at("shared/out.c").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(readAll(at("shared/out.c")), "new");
}

// The link stays and the file it leads to gets the text, also at the end of
// a chain of relative links in other folders, or where the file is still to
// be made.
TEST_F(WriteFileTest, ALinkIsWrittenThroughToItsTarget) {
  fs::create_directories(at("a/b"));
  writeAll(at("a/b/target.c"), kOld);
  fs::create_symlink("b/target.c", at("a/first"));
  fs::create_symlink("a/first", at("second"));
  fs::create_symlink("a/b/new.c", at("dangling"));
  writeFile(at("second").string(), [](Writer& out) { out.put("through"); });
  writeFile(at("dangling").string(), [](Writer& out) { out.put("made"); });
  EXPECT_TRUE(fs::is_symlink(at("second")));
  EXPECT_TRUE(fs::is_symlink(at("a/first")));
  EXPECT_TRUE(fs::is_symlink(at("dangling")));
  EXPECT_EQ(readAll(at("a/b/target.c")), "through");
  EXPECT_EQ(readAll(at("a/b/new.c")), "made");
  EXPECT_EQ(names(), (std::set<std::string>{"a", "second", "dangling"}));
}

TEST_F(WriteFileTest, ALoopOfLinksIsReportedAsBefore) {
  fs::create_symlink("two", at("one"));
  fs::create_symlink("one", at("two"));
  std::optional<FileFailure> f = failureOf(at("one"));
  ASSERT_TRUE(f) << "no failure";
  EXPECT_EQ(f->operation, "openFile");
  EXPECT_EQ(f->osText, "Too many levels of symbolic links");
  EXPECT_EQ(names(), (std::set<std::string>{"one", "two"}));
}

// A pipe cannot be replaced by a file: its reader gets the text.
TEST_F(WriteFileTest, APipeIsWrittenInPlace) {
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readAll(at("pipe")); });
  bool written = false;
  EXPECT_NO_THROW({
    writeFile(at("pipe").string(), bulk);
    written = true;
  });
  if (!written) ::close(::open(at("pipe").c_str(), O_WRONLY));  // lets the reader finish
  reader.join();
  EXPECT_EQ(received.size(), 300u * 1001u);
  EXPECT_TRUE(fs::is_fifo(at("pipe")));
  EXPECT_EQ(names(), std::set<std::string>{"pipe"});
}

// /dev/stdout and its kin name an open descriptor, not a file to replace,
// whether the descriptor leads to a pipe or to a regular file.
TEST_F(WriteFileTest, ADescriptorIsWrittenInPlace) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_NO_THROW(writeFile("/dev/fd/" + std::to_string(ends[1]), bulk));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received.size(), 300u * 1001u);

  int fd = ::open(at("file").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  struct stat before;
  ASSERT_EQ(::fstat(fd, &before), 0);
  EXPECT_NO_THROW(writeFile("/proc/self/fd/" + std::to_string(fd), [](Writer& out) { out.put("in place"); }));
  struct stat after;
  ASSERT_EQ(::fstat(fd, &after), 0);
  ::close(fd);
  EXPECT_EQ(after.st_nlink, 1u);  // still the file's only name
  EXPECT_EQ(::stat(at("file").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(readAll(at("file")), "in place");
  EXPECT_EQ(names(), std::set<std::string>{"file"});
}

// A destination that cannot be opened for writing is refused, not replaced:
// here a program that is running.
TEST_F(WriteFileTest, AnUnwritableDestinationIsRefused) {
  fs::copy_file("/bin/sleep", at("prog"));
  fs::permissions(at("prog"), fs::perms(0755));
  std::string before = readAll(at("prog"));
  int started[2];
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(at("prog").c_str(), "prog", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(started[1]);
  char ignored;
  ASSERT_EQ(::read(started[0], &ignored, 1), 0);  // closed by the exec
  ::close(started[0]);
  std::optional<FileFailure> f = failureOf(at("prog"));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(f) << "no failure";
  EXPECT_EQ(f->operation, "openFile");
  EXPECT_EQ(f->osText, "Text file busy");
  EXPECT_EQ(readAll(at("prog")), before);
  EXPECT_EQ(names(), std::set<std::string>{"prog"});
}

// Every room readFile asked for, kept alive like the arena keeps it.
struct Rooms {
  std::vector<std::unique_ptr<char[]>> given;
  std::vector<std::size_t> sizes;
  std::function<char*(std::size_t)> room() {
    return [this](std::size_t n) {
      given.push_back(std::make_unique<char[]>(n));
      sizes.push_back(n);
      return given.back().get();
    };
  }
};

TEST(ReadFileTest, ReadsIntoTheRoomItAsksForAndLeavesOneByteAfter) {
  testing_support::TempDir dir;
  const std::string text(100000, 'q');
  for (const std::string& content : {std::string(), std::string("x"), text}) {
    writeAll(dir / "in.txt", content);
    Rooms rooms;
    std::span<char> got = readFile((dir / "in.txt").string(), rooms.room());
    EXPECT_EQ(std::string(got.data(), got.size()), content);
    ASSERT_FALSE(rooms.sizes.empty());
    EXPECT_LT(got.size(), rooms.sizes.back());
    if (!content.empty()) {
      EXPECT_EQ(rooms.sizes, std::vector<std::size_t>{content.size() + 1});
    }
  }
}

// A pipe has no size: the room grows as the text comes, and nothing read
// before a growth is lost.
TEST(ReadFileTest, APipeLongerThanTheFirstRoomIsReadWhole) {
  testing_support::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += std::to_string(i) + ",";
  std::thread writer([&] { writeAll(dir / "pipe", text); });
  Rooms rooms;
  std::span<char> got = readFile((dir / "pipe").string(), rooms.room());
  writer.join();
  EXPECT_EQ(std::string(got.data(), got.size()), text);
  EXPECT_GT(rooms.sizes.size(), 1u);
  EXPECT_LT(got.size(), rooms.sizes.back());
}

TEST(ReadFileTest, AMissingFileIsReportedWithoutAskingForRoom) {
  testing_support::TempDir dir;
  Rooms rooms;
  try {
    readFile((dir / "missing.txt").string(), rooms.room());
    ADD_FAILURE() << "no failure";
  } catch (const FileFailure& f) {
    EXPECT_EQ(f.operation, "openFile");
    EXPECT_EQ(f.kind, "does not exist");
  }
  EXPECT_TRUE(rooms.sizes.empty());
}

}  // namespace
}  // namespace quorvel
