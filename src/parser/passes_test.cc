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
    auto e = [&] { return pick(5) == 0 ? tokens() : expr(depth); };
    switch (pick(8)) {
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

 private:
  static constexpr const char* kOps[] = {"+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!=", "||", "&&"};
  static constexpr const char* kTokens[] = {"a",  "b1", "f(", "g(", ")",  "(",  ",",  "1",   "-2", "0x1F",
                                            "!",  "?",  "??", "true", "+", "-",  "*",  "/",  "<",  ">",
                                            "<=", ">=", "==", "!=", "||", "&&", "=",  "!!", "+=", "/*c*/",
                                            "\xC3\xA9", "\t", "if", "nop"};

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <std::size_t N>
  std::string oneOf(const char* const (&options)[N]) {
    return options[pick(static_cast<int>(N))];
  }
  std::string gap() {
    switch (pick(4)) {
      case 0: return "";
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
};

TEST(Passes, AgreeOnRandomPrograms) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  const std::string restore = saved != nullptr ? saved : "C";
  std::setlocale(LC_ALL, "C.UTF-8");
  Soup soup(20261214);
  int accepted = 0;
  const int kCases = 8000;
  for (int i = 0; i < kCases; ++i) {
    std::string text = "program p:\nvoid main() { ";
    const int n = 1 + i % 3;
    for (int j = 0; j < n; ++j) text += soup.stmt(2) + " ";
    text += "}";
    Source src("in.txt", text);
    const ConcProgram* fast = detail::parseOnePass(src, detail::Pass::WithoutDiagnoses);
    const ConcProgram* full = detail::parseOnePass(src, detail::Pass::WithDiagnoses);
    ASSERT_EQ(fast == nullptr, full == nullptr) << text;
    if (fast != nullptr) {
      ++accepted;
      ASSERT_EQ(textForm(fast), textForm(full)) << text;
    }
  }
  std::setlocale(LC_ALL, restore.c_str());
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(accepted, kCases / 5);
  EXPECT_LT(accepted, kCases * 4 / 5);
}

}  // namespace
}  // namespace quorvel
