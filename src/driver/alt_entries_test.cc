/*
 * Drives the two library entries through files. The fixture writes the source to in.txt in a
 * temporary directory and reads out.rem back. The tests compare transformProg's whole output, look
 * for budget-one markers in transformProg3's output, and check that a syntax error prints a
 * diagnosis and creates no destination.
 */
#include "driver/alt_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "base/test_support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class AltEntries : public ::testing::Test {
 protected:
  // Each call writes the same in.txt, replacing the earlier text, and returns its path for the
  // entry under test.
  std::string source(const std::string& text) {
    std::string path = (dir_ / "in.txt").string();
    testing_support::writeAll(path, text);
    return path;
  }
  std::string read(const std::string& path) { return testing_support::readAll(path); }
  std::string dest() { return (dir_ / "out.rem").string(); }

  testing_support::TempDir dir_;
};

// Appended after the translated modules, so each expected text ends with it.
const char kNondetModules[] =
    "\n\nmodule bool nondet()\n{\n  if\n  :: true -> return true;\n  :: true -> return false;\n  fi\n}"
    "\n\nmodule int nondet_int()\n{\n  int temp;\n  temp = 0;\n\n  do\n  :: true -> temp = temp + 1;\n"
    "  :: true -> break;\n  od\n\n  return temp;\n}";

// Procedures are renamed with the thread prefix before their parameters are,
// so a parameter carries the prefixed procedure name (t1_f_a).
TEST_F(AltEntries, TransformProgWritesMergedThreadsWithWidthFour) {
  std::string in = source("int x = 0;\nprogram t1:\nint g;\nvoid main() { g = f(x); }\nint f(int a) { return a; }\n");
  transformProg(in, dest());
  EXPECT_EQ(read(dest()),
            std::string("define DEFAULT_INT_BITS 4\n\n"
                        "# Module declarations:\n"
                        "module bool nondet();\n"
                        "module int nondet_int();\n"
                        "module void t1_main(int retpc);\n"
                        "module int t1_f(int t1_f_a, int retpc);\n\n"
                        "# Global declarations:\n"
                        "int t1_g;\n"
                        "int x;\n"
                        "# Variable used for non determinism:\n"
                        "bool star;\n\n"
                        "init main;\n\n"
                        "error: goto error;\nexit: goto exit;\n\n"
                        "module void t1_main(int retpc)\n{\n  t1_g = t1_f(x);\n}\n"
                        "module int t1_f(int t1_f_a, int retpc)\n{\n  return t1_f_a;\n}") +
                kNondetModules);
}

TEST_F(AltEntries, TransformProg3SequentializesWithBudgetOne) {
  std::string in = source("int x = 0;\nprogram t1:\nvoid main() { x = 1; }\n");
  transformProg3(in, dest());
  std::string text = read(dest());
  // rfind at position 0 returns 0 only when the text starts with the width definition.
  EXPECT_EQ(text.rfind("define DEFAULT_INT_BITS 4\n", 0), 0u);
  // Budget one: the phase variables and one set of copies (0 to 2) exist.
  EXPECT_NE(text.find("int phase_1;\n"), std::string::npos);
  EXPECT_NE(text.find("int x_1_2;\n"), std::string::npos);
  // Its absence marks the upper end of the copies for budget one.
  EXPECT_EQ(text.find("int x_1_3;"), std::string::npos);
  EXPECT_NE(text.find("init main;\n"), std::string::npos);
}

TEST_F(AltEntries, SyntaxErrorWritesNothing) {
  // The '-' in x=-1 is what the parser rejects, as the printed diagnosis shows.
  std::string in = source("program t1:\nvoid main() { x=-1; }\n");
  std::string printed;
  {
    // Output printed to std::cout is collected while out exists; the inner block ends the capture
    // before the checks.
    testing_support::Captured out(std::cout);
    transformProg(in, dest());
    transformProg3(in, dest());
    printed = out.text();
  }
  EXPECT_NE(printed.find("unexpected '-'"), std::string::npos);
  // Neither entry created the destination, even though both were called.
  EXPECT_FALSE(fs::exists(dest()));
}

}  // namespace
}  // namespace quorvel
