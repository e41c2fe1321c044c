// Whole runs of the binary where the large stack cannot be had: under an
// address-space limit, or where no thread can be made at all, with the usual
// stack and with a small one. Every run ends by exit, never by a signal: the
// source is translated, or refused as too deep for the stack in use.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/process_test.h"
#include "model/repr.h"
#include "parser/grammar.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::readAll;
using testing_support::runBinary;
using testing_support::TempDir;

// From here on, this process and what it executes cannot start a thread:
// the attempt fails with EAGAIN, as under a thread limit, while processes
// can still be started. A limit on the number of processes would do the
// same, but does not bind root. False where the system does not allow it.
bool forbidThreads() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_clone3
      // The C library then falls back to clone, whose flags can be read.
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),  // the flags' low half
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#endif
}

bool setSoftLimit(int resource, rlim_t value) {
  rlimit rl{};
  if (getrlimit(resource, &rl) != 0 || (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < value)) return false;
  rl.rlim_cur = value;
  return setrlimit(resource, &rl) == 0;
}

struct Environment {
  const char* name;     // for the test's name
  rlim_t addressSpace;  // RLIM_INFINITY: left as it is
  rlim_t stack;
  bool threads;

  bool apply() const {
    return (addressSpace == RLIM_INFINITY || setSoftLimit(RLIMIT_AS, addressSpace)) &&
           setSoftLimit(RLIMIT_STACK, stack) && (threads || forbidThreads());
  }
};

void PrintTo(const Environment& env, std::ostream* os) { *os << env.name; }

constexpr rlim_t kKiB = 1024;
const Environment kEnvironments[] = {
    // Too little address space for a 1 GiB stack (ulimit -v 600000).
    {"AddressSpace600000K", 600000 * kKiB, 8192 * kKiB, true},
    {"AddressSpace600000KStack256K", 600000 * kKiB, 256 * kKiB, true},
    // No thread can be made: the run stays on the main thread.
    {"NoThreads", RLIM_INFINITY, 8192 * kKiB, false},
    {"NoThreadsStack256K", RLIM_INFINITY, 256 * kKiB, false},
};

std::string repeat(std::string_view piece, std::size_t n) {
  std::string s;
  s.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// The limit that a refusal of too deep input names, if the output ends
// with one.
std::optional<std::size_t> limitRefused(const std::string& out) {
  const std::string end = "\n:( Exit: Parse error ):\n";
  if (!out.ends_with(end)) return std::nullopt;
  const std::size_t lineEnd = out.size() - end.size();
  const std::size_t lineStart = out.rfind('\n', lineEnd - 1) + 1;
  const std::string line = out.substr(lineStart, lineEnd - lineStart);
  for (auto [before, after] : {std::pair{"nesting too deep: more than ", " nested brackets"},
                               std::pair{"expression too deep: more than ", " operators and calls nested in one another"}}) {
    const std::string b = before, a = after;
    if (line.size() <= b.size() + a.size() || !line.starts_with(b) || !line.ends_with(a)) continue;
    const std::string number = line.substr(b.size(), line.size() - b.size() - a.size());
    if (number.find_first_not_of("0123456789") == std::string::npos) return std::stoul(number);
  }
  return std::nullopt;
}

const std::string kHead = "int x = 0;\nprogram p:\nvoid main() { ";
const std::vector<std::string> kToFile = {"-d", "out.c", "--syntax", "cprover", "-k", "1"};

class WithoutLargeStack : public testing::TestWithParam<Environment> {
 protected:
  void SetUp() override {
#ifdef QUORVEL_SANITIZED
    if (GetParam().addressSpace != RLIM_INFINITY)
      GTEST_SKIP() << "AddressSanitizer cannot run under a limit of the address space";
#endif
    if (!GetParam().threads && !forbidThreadsWorks()) GTEST_SKIP() << "threads cannot be forbidden here";
  }

  // A run in the environment, or without its limits.
  Outcome translate(const std::string& source, const std::vector<std::string>& options = kToFile,
                    bool limited = true) {
    std::ofstream(work_ / "in.txt", std::ios::binary) << source;
    fs::remove(work_ / "out.c");
    std::vector<std::string> args = {"--src", "in.txt"};
    args.insert(args.end(), options.begin(), options.end());
    const Environment env = GetParam();
    return runBinary(QUORVEL_BINARY, args, work_.path(), capture_ / "stdout", capture_ / "stderr",
                     [env, limited] { return !limited || env.apply(); });
  }
  std::string output() const { return readAll(work_ / "out.c"); }
  bool written() const { return fs::exists(work_ / "out.c"); }
  // The status of a run refused for a syntax error.
  int syntaxErrorStatus() {
    const Outcome got = translate(kHead + "x = ; }\n", kToFile, false);
    EXPECT_TRUE(got.how.empty()) << got.how;
    return got.status;
  }

 private:
  static bool forbidThreadsWorks() {
    TempDir dir;
    Outcome got = runBinary(QUORVEL_BINARY, {"--version"}, dir.path(), dir / "stdout", dir / "stderr", forbidThreads);
    return got.how.empty() && got.status == 0;
  }

  TempDir work_, capture_;
};

// The bundled example translates to the same text as without limits.
TEST_P(WithoutLargeStack, TheExampleTranslates) {
  const std::string example = readAll(fs::path(QUORVEL_SOURCE_DIR) / "examples" / "two_threads.txt");
  Outcome free = translate(example, kToFile, false);
  ASSERT_EQ(free.status, 0) << free.err;
  const std::string expected = output();
  Outcome got = translate(example);
  ASSERT_TRUE(got.how.empty()) << got.how;
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, free.out);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(output(), expected);
}

// Deep input is translated, or refused as a syntax error is, by a limit
// below its depth that the diagnosis names; it never ends by a signal.
TEST_P(WithoutLargeStack, DeepInputEndsCleanly) {
  const int syntaxError = syntaxErrorStatus();
  const struct {
    const char* what;
    std::string source;
    std::size_t depth;  // brackets open at once, or operators nested
  } cases[] = {
      {"a 200,001-term chain", kHead + "x = a" + repeat(" + a", 200000) + "; }\n", 200000},
      {"20,000 nested if blocks",
       kHead + repeat("if (x < 5) { x = x + 1; ", 20000) + "nop;" + repeat(" }", 20000) + " }\n", 20000},
      {"10,000 brackets", kHead + "x = " + repeat("(", 10000) + "1" + repeat(")", 10000) + "; }\n", 10000},
  };
  for (const auto& c : cases) {
    Outcome got = translate(c.source);
    if (!got.how.empty()) {
      ADD_FAILURE() << c.what << ": " << got.how;
      continue;
    }
    EXPECT_EQ(got.err, "") << c.what;
    if (got.out.ends_with("Transformation done! Output: out.c file.\n\n\n")) {
      EXPECT_EQ(got.status, 0) << c.what;
      EXPECT_TRUE(written()) << c.what;
    } else if (auto limit = limitRefused(got.out)) {
      EXPECT_LT(*limit, c.depth) << c.what;
      EXPECT_EQ(got.status, syntaxError) << c.what;
      EXPECT_FALSE(written()) << c.what;
    } else {
      ADD_FAILURE() << c.what << ": neither translated nor refused as too deep:\n"
                    << got.out.substr(got.out.size() > 300 ? got.out.size() - 300 : 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, WithoutLargeStack, testing::ValuesIn(kEnvironments),
                         [](const testing::TestParamInfo<Environment>& info) { return std::string(info.param.name); });

// On the main thread the stack is small, and the limits follow it closely:
// input right at the limits that a refusal names goes through every pass,
// in the shapes that take the most stack per level, without a signal.
using AtTheLimits = WithoutLargeStack;

TEST_P(AtTheLimits, EveryPassFitsTheStack) {
  const int syntaxError = syntaxErrorStatus();
  const auto named = [&](const std::string& source) {
    const Outcome got = translate(source);
    const auto limit = limitRefused(got.out);
    EXPECT_TRUE(limit.has_value()) << got.how << got.out.substr(got.out.size() > 300 ? got.out.size() - 300 : 0);
    return limit.value_or(0);
  };
  const std::size_t brackets = named(kHead + "x = " + repeat("(", kMaxNesting + 1) + "1; }\n");
  const std::size_t depth = named(kHead + "x = a" + repeat(" + a", kMaxExprDepth + 1) + "; }\n");
  ASSERT_GT(brackets, 0u);
  ASSERT_GT(depth, brackets);

  // Each nesting level of a called procedure holds a switch point; the
  // innermost holds an expression as deep as allowed.
  const std::string blocks = repeat("if (x == 0) { x = 1; ", brackets) + "x = x" + repeat(" + x", depth) + ";" +
                             repeat(" }", brackets);
  std::string shared;
  for (std::size_t i = 0; i < depth; ++i) shared += "int s" + std::to_string(i) + ";\n";
  const struct {
    const char* what;
    std::string source;
    bool translates;  // or is refused for its syntax error
  } cases[] = {
      {"blocks in a called procedure", "int x = 0;\nprogram p:\nvoid main() { f(); }\nvoid f() { " + blocks + " }\n",
       true},
      {"blocks in an entry procedure", kHead + blocks + " }\n", true},
      // One generated condition compares them all, at a switch point in the deepest block.
      {"shared variables", shared + "program p:\nvoid main() { f(); }\nvoid f() { bool c; " +
                               repeat("if (c) { ", brackets) + "s0 = 1;" + repeat(" }", brackets) + " }\n",
       true},
      // Read again, with diagnoses, down to the innermost bracket.
      {"a syntax error in the deepest bracket", kHead + "x = " + repeat("(", brackets) + "1 + ;" +
                                                    repeat(")", brackets) + "; }\n",
       false},
  };
  for (const auto& c : cases) {
    for (const char* syntax : {"cprover", "remopla"}) {
      const std::string what = std::string(c.what) + ", " + syntax;
      Outcome got = translate(c.source, {"-d", "/dev/null", "--syntax", syntax, "-n", "8", "-k", "1"});
      if (!got.how.empty()) {
        ADD_FAILURE() << what << ": " << got.how;
        continue;
      }
      EXPECT_EQ(got.err, "") << what;
      if (c.translates) {
        EXPECT_EQ(got.status, 0) << what;
        EXPECT_TRUE(got.out.ends_with("Transformation done! Output: /dev/null file.\n\n\n"))
            << what << ": " << got.out.substr(got.out.size() > 300 ? got.out.size() - 300 : 0);
      } else {
        EXPECT_EQ(got.status, syntaxError) << what;
        EXPECT_TRUE(got.out.ends_with(
            "unexpected \";\"\nexpecting \"(\", identifier, \"true\", \"false\", integer, \"??\" or \"?\"\n"
            ":( Exit: Parse error ):\n"))
            << what << ": " << got.out.substr(got.out.size() > 300 ? got.out.size() - 300 : 0);
      }
    }
  }
}

const Environment kNoThreads[] = {
    kEnvironments[2], kEnvironments[3],
#ifndef QUORVEL_SANITIZED
    // The least stack limit under which a translation is tried (with
    // sanitizers not even one bracket fits there).
    {"NoThreadsStack192K", RLIM_INFINITY, 192 * kKiB, false},
#endif
};
INSTANTIATE_TEST_SUITE_P(Limits, AtTheLimits, testing::ValuesIn(kNoThreads),
                         [](const testing::TestParamInfo<Environment>& info) { return std::string(info.param.name); });

// Below that, no translation is tried: one line says why.
using TooLittleStack = WithoutLargeStack;

TEST_P(TooLittleStack, TheRunIsRefused) {
  const std::string example = readAll(fs::path(QUORVEL_SOURCE_DIR) / "examples" / "two_threads.txt");
  Outcome got = translate(example);
  ASSERT_TRUE(got.how.empty()) << got.how;
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "quorvel: the stack is too small for a translation: 64 KiB can be used, 128 KiB are needed\n");
  EXPECT_FALSE(written());
}

const Environment kTooLittle[] = {{"NoThreadsStack160K", RLIM_INFINITY, 160 * kKiB, false}};
INSTANTIATE_TEST_SUITE_P(Limits, TooLittleStack, testing::ValuesIn(kTooLittle),
                         [](const testing::TestParamInfo<Environment>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
