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

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kControlFiles = {"args", "stdout", "stderr", "status", "expect", "absent"};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string readOptional(const fs::path& path, std::string fallback = "") {
  return fs::exists(path) ? readFile(path) : fallback;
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

struct Outcome {
  std::string out, err;
  int status = -1;
  std::string how;  // how the process ended, when not by exit
};

// Runs the binary in dir with its standard output and error going to the
// given files, which lie outside dir so that they never show up among the
// run's files.
Outcome runBinary(const std::string& binary, const std::vector<std::string>& args, const fs::path& dir,
                  const fs::path& outPath, const fs::path& errPath) {
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("LC_ALL", "C.UTF-8", 1);
    alarm(120);  // a hung run fails the case instead of the whole suite
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  Outcome result;
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) {
    result.how = "could not run " + binary;
    return result;
  }
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else
    result.how = "killed by signal " + std::to_string(WTERMSIG(wstatus));
  if (outPath != "/dev/full") result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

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
      std::string want = readFile(entry.path()), have = readFile(produced);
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
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ":\n" << readFile(log);
    }
  }
  EXPECT_GT(files, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(caseNames()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);

}  // namespace
