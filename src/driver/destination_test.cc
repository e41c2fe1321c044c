// What whole runs of the binary do to the destination file: the source is
// never overwritten, and a run that dies or races another one never leaves
// a partial text behind.

#include <signal.h>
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

class Destination : public testing::Test {
 protected:
  Outcome run(const std::vector<std::string>& args) {
    return runBinary(QUORVEL_BINARY, args, work_.path(), capture_ / "stdout", capture_ / "stderr");
  }
  fs::path at(const std::string& name) const { return work_ / name; }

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

}  // namespace
}  // namespace quorvel
