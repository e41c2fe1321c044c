// What whole runs of the binary do to the destination file: the source is
// never overwritten.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/process_test.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::readAll;
using testing_support::runBinary;
using testing_support::TempDir;
using testing_support::writeAll;

const char kSource[] =
    "int x = 0;\nprogram t1:\nint r;\nvoid main() { r = inc(); assert(r > 0); }\n"
    "int inc() { x = x + 1; return x; }\nprogram t2:\nvoid main() { x = 0; }\n";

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

}  // namespace
}  // namespace quorvel
