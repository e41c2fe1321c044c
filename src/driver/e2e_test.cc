// End-to-end cases: each folder under tests/cases holds the arguments of one
// run of the built binary, its input files and what the run must give.
//
//   args       one argument per line (an empty line is an empty argument)
//   stdout     expected standard output (missing: empty)
//   stderr     expected standard error (missing: empty)
//   status     expected exit status (missing: 0)
//   expect/F   F must exist in the working directory with exactly this content
//   absent     names of files, one per line, that must not exist afterwards
//   any other file is copied into the fresh working directory of the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver/process_test.h"
#include "model/repr.h"

namespace fs = std::filesystem;

namespace {

using quorvel::testing_support::Outcome;
using quorvel::testing_support::readAll;
using quorvel::testing_support::runBinary;
using quorvel::testing_support::TempDir;

const std::set<std::string> kControlFiles = {"args", "stdout", "stderr", "status", "expect", "absent"};

std::string readOptional(const fs::path& path, std::string fallback = "") {
  return fs::exists(path) ? readAll(path) : fallback;
}

// Lines of a text; a final line break does not open another line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Shows invisible characters so that a failing comparison can be read.
std::string visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  fs::path root = fs::path(QUORVEL_SOURCE_DIR) / "tests" / "cases";
  if (!fs::is_directory(root)) return names;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class EndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, Case) {
  fs::path caseDir = fs::path(QUORVEL_SOURCE_DIR) / "tests" / "cases" / GetParam();
  TempDir work, capture;
  for (const auto& entry : fs::directory_iterator(caseDir)) {
    std::string name = entry.path().filename().string();
    if (kControlFiles.contains(name)) continue;
    fs::copy(entry.path(), work.path() / name, fs::copy_options::recursive);
  }

  std::vector<std::string> args = linesOf(readOptional(caseDir / "args"));
  Outcome got =
      runBinary(QUORVEL_BINARY, args, work.path(), capture.path() / "stdout", capture.path() / "stderr");
  ASSERT_TRUE(got.how.empty()) << got.how;

  std::string statusText = readOptional(caseDir / "status", "0");
  EXPECT_EQ(got.status, std::stoi(statusText)) << "exit status";
  std::string wantOut = readOptional(caseDir / "stdout");
  EXPECT_EQ(got.out, wantOut) << "standard output differs; got:\n"
                              << visible(got.out) << "\nwanted:\n"
                              << visible(wantOut);
  std::string wantErr = readOptional(caseDir / "stderr");
  EXPECT_EQ(got.err, wantErr) << "standard error differs; got:\n"
                              << visible(got.err) << "\nwanted:\n"
                              << visible(wantErr);

  fs::path expectDir = caseDir / "expect";
  if (fs::is_directory(expectDir)) {
    for (const auto& entry : fs::recursive_directory_iterator(expectDir)) {
      if (!entry.is_regular_file()) continue;
      fs::path rel = fs::relative(entry.path(), expectDir);
      fs::path produced = work.path() / rel;
      if (!fs::exists(produced)) {
        ADD_FAILURE() << rel << " was not written";
        continue;
      }
      std::string want = readAll(entry.path()), have = readAll(produced);
      if (have == want) continue;
      std::size_t at = std::mismatch(want.begin(), want.end(), have.begin(), have.end()).first - want.begin();
      std::size_t line = 1 + std::count(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(at), '\n');
      ADD_FAILURE() << rel << " differs from the expected file at byte " << at << " (line " << line << "); sizes "
                    << have.size() << " and " << want.size() << "\ngot near there:\n"
                    << visible(have.substr(at > 80 ? at - 80 : 0, 240)) << "\nwanted:\n"
                    << visible(want.substr(at > 80 ? at - 80 : 0, 240));
    }
  }
  for (const std::string& name : linesOf(readOptional(caseDir / "absent"))) {
    if (name.empty()) continue;
    EXPECT_FALSE(fs::exists(fs::symlink_status(work.path() / name))) << name << " should not exist";
  }
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Console output that cannot be written is a failure, reported under the
// name the program was started with.
TEST(ConsoleTest, UnwritableStandardOutputFailsTheRun) {
  TempDir work;
  fs::create_symlink(QUORVEL_BINARY, work.path() / "renamed");
  Outcome got = runBinary((work.path() / "renamed").string(), {"--help"}, work.path(), "/dev/full",
                          work.path() / "stderr");
  ASSERT_TRUE(got.how.empty()) << got.how;
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "renamed: <stdout>: hPutBuf: resource exhausted (No space left on device)\n");
}

// Too big for a case folder: a source generated on the spot.
class GeneratedSource : public testing::Test {
 protected:
  Outcome translate(const std::string& source, const std::vector<std::string>& options) {
    std::ofstream(work_.path() / "in.txt", std::ios::binary) << source;
    std::vector<std::string> args = {"--src", "in.txt"};
    args.insert(args.end(), options.begin(), options.end());
    return runBinary(QUORVEL_BINARY, args, work_.path(), capture_.path() / "stdout", capture_.path() / "stderr");
  }
  std::string output(const std::string& name) const { return readAll(work_.path() / name); }
  bool exists(const std::string& name) const { return fs::exists(work_.path() / name); }

 private:
  TempDir work_, capture_;
};

std::string chain(std::string_view first, std::string_view more, std::size_t n) {
  std::string s(first);
  s.reserve(first.size() + more.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += more;
  return s;
}

// A chain of additions is a tree as deep as it is long; the parser refuses
// it instead of letting a later pass run out of stack.
TEST_F(GeneratedSource, ExpressionDeeperThanTheLimitIsRefused) {
  Outcome got = translate("program p:\nvoid main() { x = " + chain("1", "+1", 6999999) + "; }\n",
                          {"-d", "out.c", "--syntax", "cprover", "-k", "1"});
  ASSERT_TRUE(got.how.empty()) << got.how;
  EXPECT_EQ(got.status, 1);
  const std::string tail = "\nParsing ..\n\"in.txt\" (line 2, column " + std::to_string(20 + 2 * quorvel::kMaxExprDepth) +
                           "):\nexpression too deep: more than 500000 operators and calls nested in one another\n"
                           ":( Exit: Parse error ):\n";
  EXPECT_TRUE(got.out.ends_with(tail)) << visible(got.out);
  EXPECT_EQ(got.err, "");
  EXPECT_FALSE(exists("out.c"));
}

// Expressions as deep as the parser allows, in an entry procedure (a call
// step) and in a procedure rewritten for context switches, translate in both
// syntaxes.
TEST_F(GeneratedSource, ExpressionAtTheLimitTranslates) {
  const std::size_t d = quorvel::kMaxExprDepth;
  const std::string source = "int x = 0;\nprogram p:\nint r;\nvoid main() { r = " + chain("f()", "+1", d - 1) +
                             "; }\nint f() { x = " + chain("x", "+1", d) + "; return x; }\n";
  // The writers print every Binary in parentheses inside another: ((a + 1) + 1) + 1.
  auto printed = [](const std::string& first, std::size_t n) {
    return std::string(n - 1, '(') + first + " + 1" + chain("", ") + 1", n - 1) + ";\n";
  };
  const std::string step = "p_r = " + printed("p_f(2)", d - 1), assignment = "x = " + printed("x", d);
  for (const char* syntax : {"remopla", "cprover"}) {
    Outcome got = translate(source, {"-d", "out", "--syntax", syntax, "-n", "8", "-k", "1"});
    ASSERT_TRUE(got.how.empty()) << syntax << ": " << got.how;
    EXPECT_EQ(got.status, 0) << syntax;
    EXPECT_EQ(got.err, "") << syntax;
    EXPECT_TRUE(got.out.ends_with("Transformation done! Output: out file.\n\n\n")) << syntax;
    const std::string text = output("out");
    EXPECT_NE(text.find(step), std::string::npos) << syntax;
    EXPECT_NE(text.find(assignment), std::string::npos) << syntax;
  }
}

// Every expected C file is what a checker will be given, so it must be C
// that a compiler accepts, with assert and exit supplied as a checker does.
TEST(ExpectedC, Compiles) {
  if (std::system("command -v gcc >/dev/null 2>&1") != 0) GTEST_SKIP() << "gcc not available";
  TempDir work;
  std::ofstream(work.path() / "decls.h") << "void assert(int);\nvoid exit(int);\n";
  int files = 0;
  for (const std::string& name : caseNames()) {
    fs::path caseDir = fs::path(QUORVEL_SOURCE_DIR) / "tests" / "cases" / name;
    fs::path expectDir = caseDir / "expect";
    // A refused run leaves the destination as it was, which need not be C.
    if (!fs::is_directory(expectDir) || std::stoi(readOptional(caseDir / "status", "0")) != 0) continue;
    for (const auto& entry : fs::recursive_directory_iterator(expectDir)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".c") continue;
      ++files;
      fs::path log = work.path() / "gcc.txt";
      std::string cmd = "gcc -std=c11 -fsyntax-only -Werror=implicit-function-declaration -include '" +
                        (work.path() / "decls.h").string() + "' '" + entry.path().string() + "' 2>'" + log.string() +
                        "'";
      int status = std::system(cmd.c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ":\n" << readAll(log);
    }
  }
  EXPECT_GT(files, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(caseNames()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);

}  // namespace
