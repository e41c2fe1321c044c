// The pass without diagnoses reads expressions by climbing the operator
// levels; the pass with diagnoses follows the grammar level by level. Both
// must accept the same texts and build the same trees.
#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>

#include "parser/grammar.h"
#include "parser/source.h"

namespace quorvel {
namespace {

class Soup {
 public:
  explicit Soup(unsigned seed) : rng_(seed) {}

  // A well-formed expression, most of the time.
  std::string expr(int depth) {
    std::string s = operand(depth);
    const int ops = pick(4);
    for (int i = 0; i < ops; ++i) s += gap() + oneOf(kOps) + gap() + operand(depth);
    return s;
  }

  // Tokens thrown together.
  std::string tokens() {
    std::string s;
    const int n = 1 + pick(8);
    for (int i = 0; i < n; ++i) s += oneOf(kTokens) + gap();
    return s;
  }

  std::string stmt(int depth) {
    auto e = [&] { return noisy(5) ? tokens() : expr(depth); };
    switch (noisy(8) ? 7 : pick(7)) {
      case 0: return "x = " + e() + ";";
      case 1: return e() + ";";
      case 2: return "return " + e() + ";";
      case 3: return "assume(" + e() + ");";
      case 4: return "if (" + e() + ") { " + stmt(depth - 1) + " }";
      case 5: return "if (" + e() + ") { " + stmt(depth - 1) + " } else { " + stmt(depth - 1) + " }";
      case 6: return "while (" + e() + ") { " + stmt(depth - 1) + " }";
      default: return "x" + oneOf(kTokens) + e() + ";";
    }
  }

  std::string decl() {
    int k = pick(5);
    if (noisy(6))
      k = 3;
    else if (k == 3)
      k = 5;
    switch (k) {
      case 0: return "int v" + std::to_string(pick(9)) + ";";
      case 1: return "bool w = true;";
      case 2: return "int n = -" + std::to_string(pick(99)) + ";";
      case 3: return "int" + gap() + oneOf(kTokens) + ";";
      case 4: return "int n = 0x" + std::to_string(pick(99)) + ";";
      default: return "";
    }
  }

  std::string proc(int statements) {
    std::string s =
        noisy(8) ? "int f(" + oneOf(kTokens) + ") { " : "void f" + std::to_string(pick(5)) + "(void) { ";
    s += decl() + " ";
    for (int i = 0; i < statements; ++i) s += stmt(2) + " ";
    return s + (noisy(12) ? "" : "}") + "\n";
  }

  // A program that is well formed, or one with a fault here and there.
  std::string program() {
    noise_ = pick(2) == 0 ? 0 : 3;
    std::string s = decl() + "\n" + decl() + "\n";
    const int blocks = 1 + pick(2);
    for (int b = 0; b < blocks; ++b) {
      s += noisy(16) ? "program" + gap() + ":" : "program t" + std::to_string(b) + ":\n";
      s += decl() + "\n";
      const int procs = 1 + pick(3);
      for (int p = 0; p < procs; ++p) s += proc(1 + pick(3));
    }
    return s + (pick(4) == 0 ? oneOf(kTokens) : "");
  }

  // Statements alone are noisy at the rates given; whole programs scale the
  // rates down, or are clean.
  bool noisy(int oneIn) { return noise_ != 0 && pick(oneIn * noise_) == 0; }

 private:
  static constexpr const char* kOps[] = {"+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!=", "||", "&&"};
  static constexpr const char* kTokens[] = {"a",    "b1", "f(",    "g(",       ")",    "(",  ",",  "1",  "-2",
                                            "0x1F", "!",  "?",     "??",       "true", "+",  "-",  "*",  "/",
                                            "<",    ">",  "<=",    ">=",       "==",   "!=", "||", "&&", "=",
                                            "!!",   "+=", "/*c*/", "\xC3\xA9", "\t",   "if", "nop"};

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <std::size_t N>
  std::string oneOf(const char* const (&options)[N]) {
    return options[pick(static_cast<int>(N))];
  }
  std::string gap() {
    switch (pick(4)) {
      case 0: return noise_ == 0 ? " " : "";
      case 1: return "  ";
      default: return " ";
    }
  }
  std::string operand(int depth) {
    const int k = depth > 0 ? pick(9) : pick(6);
    std::string bang = pick(4) == 0 ? "!" + gap() : "";
    switch (k) {
      case 0: return bang + "a";
      case 1: return bang + "-3";
      case 2: return bang + "??";
      case 3: return bang + "?";
      case 4: return bang + "false";
      case 5: return bang + "b_2";
      case 6: return bang + "(" + gap() + expr(depth - 1) + gap() + ")";
      case 7: return bang + "f(" + expr(depth - 1) + ", " + expr(depth - 1) + ")";
      default: return bang + "g()";
    }
  }

  std::mt19937 rng_;
  int noise_ = 1;
};

// Statements in one procedure: the two passes accept the same texts and
// build the same trees.
// The soup holds a non-ASCII letter, so it is read as UTF-8.
class Passes : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::setlocale(LC_ALL, nullptr);
    restore_ = saved != nullptr ? saved : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_ALL, restore_.c_str()); }
  std::string restore_;
};

TEST_F(Passes, AgreeOnRandomStatements) {
  Soup soup(20261214);
  int accepted = 0;
  const int kCases = 8000;
  for (int i = 0; i < kCases; ++i) {
    std::string text = "program p:\nvoid main() { ";
    const int n = 1 + i % 3;
    for (int j = 0; j < n; ++j) text += soup.stmt(2) + " ";
    text += "}";
    Source src("in.txt", text);
    auto fast = detail::parseOnePass(src, detail::Pass::WithoutDiagnoses);
    auto full = detail::parseOnePass(src, detail::Pass::WithDiagnoses);
    ASSERT_EQ(fast.program == nullptr, full.program == nullptr) << text;
    if (fast.program != nullptr) {
      ++accepted;
      ASSERT_EQ(textForm(fast.program), textForm(full.program)) << text;
    }
  }
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(accepted, kCases / 5);
  EXPECT_LT(accepted, kCases * 4 / 5);
}

// Whole files: what the parser prints (reading again only the rule that
// failed) is what a pass with diagnoses over the whole file gives.
TEST_F(Passes, DiagnoseOnlyTheFailingRule) {
  Soup soup(7);
  int refused = 0;
  const int kCases = 4000;
  for (int i = 0; i < kCases; ++i) {
    const std::string text = soup.program();
    Source src("in.txt", text);
    auto got = parseConcurrent(src);
    auto full = detail::parseOnePass(src, detail::Pass::WithDiagnoses);
    ASSERT_EQ(got.program == nullptr, full.program == nullptr) << text;
    if (got.program == nullptr) {
      ++refused;
      ASSERT_EQ(got.diagnosis, full.diagnosis) << text;
    } else {
      ASSERT_EQ(textForm(got.program), textForm(full.program)) << text;
    }
  }
  EXPECT_GT(refused, kCases / 5);
  EXPECT_LT(refused, kCases * 4 / 5);
}

}  // namespace
}  // namespace quorvel
