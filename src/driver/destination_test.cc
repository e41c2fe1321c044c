// What whole runs of the binary do to the destination file: the source is
// never overwritten, and a run that dies or races another one never leaves
// a partial text behind.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/process_test.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing_support::finishBinary;
using testing_support::kSetUpFailed;
using testing_support::Outcome;
using testing_support::readAll;
using testing_support::runBinary;
using testing_support::startBinary;
using testing_support::TempDir;
using testing_support::writeAll;

const char kSource[] =
    "int x = 0;\nprogram t1:\nint r;\nvoid main() { r = inc(); assert(r > 0); }\n"
    "int inc() { x = x + 1; return x; }\nprogram t2:\nvoid main() { x = 0; }\n";

// A program whose translation is long: a procedure of n assignments to var.
std::string longSource(const std::string& var, int n) {
  std::string text = "int " + var + " = 0;\nprogram t1:\nvoid main() { " + var + " = 1; }\nvoid g() {";
  for (int i = 0; i < n; ++i) text += " " + var + " = " + var + " + 1;";
  return text + " }\n";
}

std::vector<std::string> argsFor(const std::string& src, const std::string& dest) {
  return {"--src", src, "-d", dest, "--syntax", "cprover", "-k", "3"};
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Where two long texts part, for a failure message that does not print them.
std::string firstDifference(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(i) + ": \"" + got.substr(i, 60) + "\"";
}

// What an ordinary run prints and writes.
struct Reference {
  std::string out;   // standard output
  std::string text;  // the destination's text
};

class Destination : public testing::Test {
 protected:
  Outcome run(const std::vector<std::string>& args, const std::function<bool()>& setUp = {}) {
    return runBinary(QUORVEL_BINARY, args, work_.path(), capture_ / "stdout", capture_ / "stderr", setUp);
  }
  fs::path at(const std::string& name) const { return work_ / name; }

  // An ordinary run from src to a file of its own, with the console lines
  // naming dest instead.
  Reference reference(const std::string& src, const std::string& dest) {
    Outcome got = run(argsFor(src, "ref.c"));
    EXPECT_EQ(got.status, 0) << got.how << got.err;
    Reference ref{got.out, readAll(at("ref.c"))};
    for (std::size_t i = 0; (i = ref.out.find("ref.c", i)) != std::string::npos; i += dest.size())
      ref.out.replace(i, 5, dest);
    fs::remove(at("ref.c"));
    return ref;
  }

  TempDir work_, capture_;
};

// However the destination leads to the source file, the run stops before
// anything is written, naming both paths.
TEST_F(Destination, TheSourceFileIsRefusedAsDestination) {
  struct Case {
    const char* dest;
    std::function<void(const fs::path&)> make;  // sets up the path in the working directory
  };
  const Case cases[] = {
      {"in.txt", [](const fs::path&) {}},
      {"./in.txt", [](const fs::path&) {}},
      {"sub/../in.txt", [](const fs::path& dir) { fs::create_directory(dir / "sub"); }},
      {"link.txt", [](const fs::path& dir) { fs::create_symlink("in.txt", dir / "link.txt"); }},
      {"chain.txt",
       [](const fs::path& dir) {
         fs::create_symlink("link.txt", dir / "chain.txt");
         fs::create_symlink("in.txt", dir / "link.txt");
       }},
      {"here/in.txt", [](const fs::path& dir) { fs::create_directory_symlink(".", dir / "here"); }},
      {"hard.txt", [](const fs::path& dir) { fs::create_hard_link(dir / "in.txt", dir / "hard.txt"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry.path());
    writeAll(at("in.txt"), kSource);
    c.make(work_.path());
    std::vector<std::string> before = namesIn(work_.path());

    Outcome got = run(argsFor("in.txt", c.dest));
    ASSERT_TRUE(got.how.empty()) << got.how;
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "quorvel: " + std::string(c.dest) + ": the destination is the source file in.txt\n");
    EXPECT_TRUE(got.out.ends_with("\nTranslating ..\n")) << got.out;
    EXPECT_EQ(readAll(at("in.txt")), kSource);
    EXPECT_EQ(namesIn(work_.path()), before);
  }
}

// The source named through a link is the same file as well.
TEST_F(Destination, TheSourceNamedThroughALinkIsRefusedAsDestination) {
  writeAll(at("in.txt"), kSource);
  fs::create_symlink("in.txt", at("link.txt"));
  Outcome got = run(argsFor("link.txt", "in.txt"));
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "quorvel: in.txt: the destination is the source file link.txt\n");
  EXPECT_EQ(readAll(at("in.txt")), kSource);
}

// A run killed while it writes leaves the destination with its old text and
// permissions; only its unfinished temporary file may remain.
TEST_F(Destination, AKilledRunLeavesTheOldDestination) {
  const std::string old = "the text of an earlier run\n";
  writeAll(at("in.txt"), longSource("x", 100000));
  writeAll(at("out.c"), old);
  fs::permissions(at("out.c"), fs::perms(0604));

  pid_t pid = startBinary(QUORVEL_BINARY, argsFor("in.txt", "out.c"), work_.path(), capture_ / "stdout",
                          capture_ / "stderr");
  ASSERT_GT(pid, 0);
  // Wait until output has reached some file, wherever the run puts it.
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool writing = false;
  while (!writing && std::chrono::steady_clock::now() < giveUp) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(work_.path(), ignored)) {
      std::string name = entry.path().filename().string();
      std::uintmax_t size = fs::file_size(entry.path(), ignored);
      if (size == static_cast<std::uintmax_t>(-1)) continue;  // gone meanwhile
      if ((name == "out.c" && size != old.size()) || (name != "out.c" && name != "in.txt" && size > 0))
        writing = true;
    }
    if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(pid, SIGKILL);
  Outcome got = finishBinary(pid, capture_ / "stdout", capture_ / "stderr");
  ASSERT_TRUE(writing) << "the run wrote nothing within a minute";
  ASSERT_EQ(got.how, "killed by signal 9") << "the run ended before it was killed";

  EXPECT_EQ(readAll(at("out.c")), old);
  EXPECT_EQ(fs::status(at("out.c")).permissions(), fs::perms(0604));
  for (const std::string& name : namesIn(work_.path()))
    EXPECT_TRUE(name == "in.txt" || name == "out.c" || name.starts_with(".out.c.")) << name;
}

// Two runs that write one destination at the same time: both succeed and the
// file holds the whole text of one of them.
TEST_F(Destination, ConcurrentRunsLeaveOneCompleteOutput) {
  writeAll(at("a.txt"), longSource("a", 2000));
  writeAll(at("b.txt"), longSource("b", 1500));
  ASSERT_EQ(run(argsFor("a.txt", "a.c")).status, 0);
  ASSERT_EQ(run(argsFor("b.txt", "b.c")).status, 0);
  const std::string a = readAll(at("a.c")), b = readAll(at("b.c"));
  ASSERT_NE(a, b);

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Either run may start first.
    std::string first = round % 2 ? "a.txt" : "b.txt", second = round % 2 ? "b.txt" : "a.txt";
    pid_t one = startBinary(QUORVEL_BINARY, argsFor(first, "out.c"), work_.path(), capture_ / "out1",
                            capture_ / "err1");
    pid_t two = startBinary(QUORVEL_BINARY, argsFor(second, "out.c"), work_.path(), capture_ / "out2",
                            capture_ / "err2");
    Outcome gotOne = finishBinary(one, capture_ / "out1", capture_ / "err1");
    Outcome gotTwo = finishBinary(two, capture_ / "out2", capture_ / "err2");
    ASSERT_EQ(gotOne.status, 0) << gotOne.how << gotOne.err;
    ASSERT_EQ(gotTwo.status, 0) << gotTwo.how << gotTwo.err;
    std::string written = readAll(at("out.c"));
    ASSERT_TRUE(written == a || written == b) << "a mixed text of " << written.size() << " bytes";
    if (round % 2 == 1) fs::remove(at("out.c"));  // alternately a new and a replaced destination
  }
  EXPECT_EQ(namesIn(work_.path()), (std::vector<std::string>{"a.c", "a.txt", "b.c", "b.txt"}));
}

// A destination that standard output or error already writes to, under any
// name, is neither reopened nor truncated: the text goes through the stream,
// after what the file held and what was printed before, and before the
// closing lines.
TEST_F(Destination, TheConsolesOwnFileIsWrittenThroughItInOrder) {
  struct Case {
    const char* dest;
    int stream;  // 1 or 2, sent to file
    const char* file;
    int flags;  // of the stream's file, beside O_WRONLY
  };
  const Case cases[] = {
      {"/dev/stdout", 1, "run.log", O_APPEND},
      {"out.txt", 1, "out.txt", O_TRUNC},
      {"/proc/self/fd/1", 1, "out.txt", O_TRUNC},
      {"/dev/stderr", 2, "err.log", O_APPEND},
  };
  const std::string earlier = "an earlier line of the log\n";
  writeAll(at("in.txt"), longSource("x", 1000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    Reference ref = reference("in.txt", c.dest);
    std::size_t closing = ref.out.find("\nTransformation done!");
    ASSERT_NE(closing, std::string::npos) << ref.out;
    writeAll(at(c.file), earlier);
    Outcome got = run(argsFor("in.txt", c.dest), [&c] {
      int fd = ::open(c.file, O_WRONLY | c.flags);
      return fd >= 0 && ::dup2(fd, c.stream) == c.stream && ::close(fd) == 0;
    });
    ASSERT_TRUE(got.how.empty()) << got.how;
    EXPECT_EQ(got.status, 0) << got.err;
    std::string want = (c.flags & O_APPEND) ? earlier : "";
    if (c.stream == 1) {
      want += ref.out.substr(0, closing) + ref.text + ref.out.substr(closing);
      EXPECT_EQ(got.err, "");
    } else {
      want += ref.text;
      EXPECT_EQ(got.out, ref.out);
    }
    std::string written = readAll(at(c.file));
    EXPECT_TRUE(written == want) << firstDifference(written, want);
    fs::remove(at(c.file));
  }
}

// The run's console lines and the destination's text are those of an
// ordinary run, and the file is still the one that was there.
void expectWrittenInPlace(const Outcome& got, const Reference& ref, const fs::path& file, ino_t inode) {
  ASSERT_TRUE(got.how.empty()) << got.how;
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.out, ref.out);
  std::string written = readAll(file);
  EXPECT_TRUE(written == ref.text) << firstDifference(written, ref.text);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
}

ino_t inodeOf(const fs::path& file) {
  struct stat st;
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_ino;
}

// No rename can replace a mount point, here a file bound onto the
// destination: the bound file is written in place, over a longer old text.
TEST_F(Destination, AMountPointIsWrittenInPlace) {
  writeAll(at("in.txt"), kSource);
  Reference ref = reference("in.txt", "out.c");
  const std::string under = "the file under the mount\n";
  writeAll(at("out.c"), under);
  writeAll(at("bound.c"), std::string(ref.text.size() + 1000, 'o'));
  ino_t bound = inodeOf(at("bound.c"));
  // The mount lives in a namespace of the run's own and goes with it.
  Outcome got = run(argsFor("in.txt", "out.c"), [] {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("bound.c", "out.c", nullptr, MS_BIND, nullptr) == 0;
  });
  if (got.status == kSetUpFailed) GTEST_SKIP() << "no mount namespace of its own for the run here";
  expectWrittenInPlace(got, ref, at("bound.c"), bound);
  EXPECT_EQ(readAll(at("out.c")), under);
  EXPECT_EQ(namesIn(work_.path()), (std::vector<std::string>{"bound.c", "in.txt", "out.c"}));
}

// In a sticky folder only the owner of a file or of the folder may replace
// the file: anyone else who may write it gets it written in place, and it
// keeps its owner and permissions; one who may not is refused before any
// work, as ever.
TEST_F(Destination, AFileOfAnotherOwnerInAStickyFolderIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged test can run quorvel as a third user";
  constexpr uid_t kOwner = 65534, kRunner = 65533;
  writeAll(at("in.txt"), kSource);
  Reference ref = reference("in.txt", "shared/out.c");
  // The runner must reach the binary, the source and the folder.
  fs::copy_file(QUORVEL_BINARY, capture_ / "quorvel");
  fs::permissions(capture_.path(), fs::perms(0755));
  fs::permissions(work_.path(), fs::perms(0755));
  fs::create_directory(at("shared"));
  fs::permissions(at("shared"), fs::perms(01777));
  writeAll(at("shared/out.c"), std::string(ref.text.size() + 1000, 'o'));
  ASSERT_EQ(::chown(at("shared/out.c").c_str(), kOwner, kOwner), 0);
  fs::permissions(at("shared/out.c"), fs::perms(0666));
  ino_t inode = inodeOf(at("shared/out.c"));

  const std::string locked = "not for the runner to write\n";
  writeAll(at("shared/locked.c"), locked);
  ASSERT_EQ(::chown(at("shared/locked.c").c_str(), kOwner, kOwner), 0);
  fs::permissions(at("shared/locked.c"), fs::perms(0644));
  auto runAsRunner = [&](const std::string& dest) {
    return runBinary((capture_ / "quorvel").string(), argsFor("in.txt", dest), work_.path(), capture_ / "stdout",
                     capture_ / "stderr", [] {
                       return ::setgroups(0, nullptr) == 0 && ::setgid(kRunner) == 0 && ::setuid(kRunner) == 0;
                     });
  };

  Outcome got = runAsRunner("shared/out.c");
  ASSERT_NE(got.status, kSetUpFailed) << "could not become user " << kRunner;
  expectWrittenInPlace(got, ref, at("shared/out.c"), inode);
  struct stat st;
  ASSERT_EQ(::stat(at("shared/out.c").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOwner);
  EXPECT_EQ(st.st_mode & 07777, 0666u);

  got = runAsRunner("shared/locked.c");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "quorvel: shared/locked.c: openFile: permission denied (Permission denied)\n");
  EXPECT_TRUE(got.out.ends_with("\nTranslating ..\n")) << got.out;
  EXPECT_EQ(readAll(at("shared/locked.c")), locked);
  EXPECT_EQ(namesIn(at("shared")), (std::vector<std::string>{"locked.c", "out.c"}));
}

}  // namespace
}  // namespace quorvel
