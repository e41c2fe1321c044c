#include "driver/run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/failure.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class WriteFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvel-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(WriteFileTest, TruncatesWhatWasThere) {
  fs::path path = dir_ / "out.c";
  std::ofstream(path) << "a much longer text that was there before";
  writeFile(path.string(), [](Writer& out) { out.put("new\n"); });
  EXPECT_EQ(contents(path), "new\n");
}

TEST_F(WriteFileTest, WritesMoreThanOneBuffer) {
  fs::path path = dir_ / "big";
  std::string line(1000, 'x');
  writeFile(path.string(), [&](Writer& out) {
    for (int i = 0; i < 200; ++i) out.put(line).put('\n');
  });
  EXPECT_EQ(fs::file_size(path), 200u * 1001u);
}

TEST_F(WriteFileTest, MissingFolderIsReportedAndNothingIsCreated) {
  std::string path = (dir_ / "missing" / "x.c").string();
  try {
    writeFile(path, [](Writer& out) { out.put("x"); });
    FAIL() << "no failure";
  } catch (const FileFailure& f) {
    EXPECT_EQ(f.path, path);
    EXPECT_EQ(f.operation, "openFile");
    EXPECT_EQ(f.kind, "does not exist");
    EXPECT_EQ(f.osText, "No such file or directory");
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST(ProgramNameTest, LastPathComponent) {
  EXPECT_EQ(programName("quorvel"), "quorvel");
  EXPECT_EQ(programName("./build/quorvel"), "quorvel");
  EXPECT_EQ(programName("/usr/local/bin/qv"), "qv");
  EXPECT_EQ(programName(nullptr), "quorvel");
}

}  // namespace
}  // namespace quorvel
