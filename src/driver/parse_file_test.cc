/*
 * Writes a source file into a fresh temporary directory and runs parseProg on it. Valid text gives
 * a program named by its program header. A syntax error gives nullptr and prints the diagnosis,
 * located by file, line and column, on standard output. A file that does not exist throws
 * FileFailure.
 */
#include "driver/parse_file.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "base/failure.h"
#include "base/test_support.h"

namespace quorvel {
namespace {

class ParseFile : public ::testing::Test {
 protected:
  void write(const std::string& text) { testing_support::writeAll(path_, text); }
  testing_support::TempDir dir_;
  // Built from dir_, so dir_ must stay declared above it to be initialized first.
  std::string path_ = (dir_ / "in.txt").string();
};

TEST_F(ParseFile, ReadsTheFileOrPrintsTheDiagnosis) {
  write("int x = 0;\nprogram t1:\nvoid main() { x = 1; }\n");
  const ConcProgram* p = parseProg(path_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "t1");

  write("program p:\nvoid main() { nop;");
  std::string printed;
  {
    // Captures only what is printed inside this block; the capture ends when out leaves scope.
    testing_support::Captured out(std::cout);
    p = parseProg(path_);
    printed = out.text();
  }
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(printed,
            "\"" + path_ +
                "\" (line 2, column 19):\nunexpected end of input\nexpecting \"nop\", expression, "
                "identifier, \"return\", \"assume\", \"assert\", \"if\", \"atomic\", \"while\" or \"}\"\n");
}

TEST_F(ParseFile, MissingFile) {
  try {
    parseProg(path_ + ".missing");
    ADD_FAILURE() << "no failure";
  } catch (const FileFailure& f) {
    EXPECT_EQ(f.operation, "openFile");
    EXPECT_EQ(f.kind, "does not exist");
  }
}

}  // namespace
}  // namespace quorvel
