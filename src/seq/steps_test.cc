#include "seq/steps.h"

#include <gtest/gtest.h>

#include "seq/info.h"
#include "seq/test_terms.h"

namespace quorvel {
namespace {

using terms::E;
using terms::lines;
using terms::S;
using terms::S1;

struct Steps {
  std::string text;
  mpz_class end;
};

Steps steps(const char* body, std::int64_t k = 0, std::int64_t t = 1) {
  const ProgInfo info(1, k, Names{}, {});
  auto [list, end] = transformStmtsAcc(info, {}, 1, t, S(body));
  return {lines(list), end};
}

// An entry body, its steps in the term notation and the thread's end value.
struct StepsCase {
  const char* body;
  const char* want;
  int end;
};

void expectSteps(std::initializer_list<StepsCase> cases) {
  for (const auto& c : cases) {
    Steps got = steps(c.body);
    EXPECT_EQ(got.text, lines(S(c.want))) << c.body;
    EXPECT_EQ(got.end, c.end) << c.body;
  }
}

TEST(Steps, WorkedExample) {
  Steps got = steps("x := 1; while ((x < 3)) { x := (x + 1) }; if ((x == 3)) { y := 1 } else { y := 2 }");
  EXPECT_EQ(got.text, lines(S(R"(
    if ((pc_1 == 1) && ?) { x := 1; pc_1 := 2; progress := true };
    if ((x < 3) && ((pc_1 == 2) && ?)) { pc_1 := 3; progress := true };
    if (!((x < 3)) && ((pc_1 == 2) && ?)) { pc_1 := 4; progress := true };
    if ((pc_1 == 3) && ?) { x := (x + 1); pc_1 := 2; progress := true };
    if ((x == 3) && ((pc_1 == 4) && ?)) { pc_1 := 5; progress := true };
    if (!((x == 3)) && ((pc_1 == 4) && ?)) { pc_1 := 6; progress := true };
    if ((pc_1 == 6) && ?) { y := 2; pc_1 := 7; progress := true };
    if ((pc_1 == 5) && ?) { y := 1; pc_1 := 7; progress := true })")));
  EXPECT_EQ(got.end, 7);
}

TEST(Steps, StatementKinds) {
  expectSteps({
      {"x := 1", "if ((pc_1 == 1) && ?) { x := 1; pc_1 := 2; progress := true }", 2},
      {"nop; assume(b); assert(c); return 0",
       "if ((pc_1 == 1) && ?) { nop; pc_1 := 2; progress := true };"
       "if ((pc_1 == 2) && ?) { assume(b); pc_1 := 3; progress := true };"
       "if ((pc_1 == 3) && ?) { assert(c); pc_1 := 4; progress := true };"
       "if ((pc_1 == 4) && ?) { return 0; pc_1 := 5; progress := true }",
       5},
      // Only a call standing alone is a call statement.
      {"!(f(a))", "if ((pc_1 == 1) && ?) { !(f(a)); pc_1 := 2; progress := true }", 2},
      {"f(a)", "if ((pc_1 == 1) && ?) { f(a, 2); progress := true }", 2},
      {"x := (1 + !(f()))", "if ((pc_1 == 1) && ?) { x := (1 + !(f(2))); progress := true }", 2},
      // An atomic block is one step, copied as it is.
      {"atomic { if (c) { x := f() }; while (d) { nop } }",
       "if ((pc_1 == 1) && ?) { if (c) { x := f() }; while (d) { nop }; pc_1 := 2; progress := true }", 2},
      // An else of exactly [nop] is no else; two nops are an else list.
      {"if (c) { x := 1 } else { nop }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 3; progress := true };"
       "if ((pc_1 == 2) && ?) { x := 1; pc_1 := 3; progress := true }",
       3},
      {"if (c) { x := 1 } else { nop; nop }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 3; progress := true };"
       "if ((pc_1 == 3) && ?) { nop; pc_1 := 4; progress := true };"
       "if ((pc_1 == 4) && ?) { nop; pc_1 := 5; progress := true };"
       "if ((pc_1 == 2) && ?) { x := 1; pc_1 := 5; progress := true }",
       5},
      // A loop body ending in an if without else: its false guard returns to
      // the loop test.
      {"while (c) { if (d) { x := 1 } }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 4; progress := true };"
       "if (d && ((pc_1 == 2) && ?)) { pc_1 := 3; progress := true };"
       "if (!(d) && ((pc_1 == 2) && ?)) { pc_1 := 1; progress := true };"
       "if ((pc_1 == 3) && ?) { x := 1; pc_1 := 1; progress := true }",
       4},
      // Nested loops ending together: the inner exit goes to the outer test.
      {"while (c) { while (d) { x := 1 } }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 4; progress := true };"
       "if (d && ((pc_1 == 2) && ?)) { pc_1 := 3; progress := true };"
       "if (!(d) && ((pc_1 == 2) && ?)) { pc_1 := 1; progress := true };"
       "if ((pc_1 == 3) && ?) { x := 1; pc_1 := 2; progress := true }",
       4},
      // A then list ending in a loop: leaving the loop jumps over the else steps.
      {"if (c) { while (d) { x := 1 } } else { y := 2 }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 4; progress := true };"
       "if ((pc_1 == 4) && ?) { y := 2; pc_1 := 5; progress := true };"
       "if (d && ((pc_1 == 2) && ?)) { pc_1 := 3; progress := true };"
       "if (!(d) && ((pc_1 == 2) && ?)) { pc_1 := 5; progress := true };"
       "if ((pc_1 == 3) && ?) { x := 1; pc_1 := 2; progress := true }",
       5},
      // The else list starts with a loop whose body returns to its own test,
      // the value at which the then list ends; that jump stays.
      {"if (c) { x := 1 } else { while (d) { y := 2 } }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 3; progress := true };"
       "if (d && ((pc_1 == 3) && ?)) { pc_1 := 4; progress := true };"
       "if (!(d) && ((pc_1 == 3) && ?)) { pc_1 := 5; progress := true };"
       "if ((pc_1 == 4) && ?) { y := 2; pc_1 := 3; progress := true };"
       "if ((pc_1 == 2) && ?) { x := 1; pc_1 := 5; progress := true }",
       5},
  });
}

// A call that ends a branch or a loop body passes on where the thread goes
// next; it must be redirected like the jumps around it, or the thread falls
// into the else steps or out of the loop.
TEST(Steps, CallAtEndOfBranchReturnsWhereTheJumpGoes) {
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {"if (c) { r := f() } else { y := 2 }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 3; progress := true };"
       "if ((pc_1 == 3) && ?) { y := 2; pc_1 := 4; progress := true };"
       "if ((pc_1 == 2) && ?) { r := f(4); progress := true }"},
      {"while (c) { f(x) }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 3; progress := true };"
       "if ((pc_1 == 2) && ?) { f(x, 1); progress := true }"},
      {"while (c) { if (d) { x := 1 } else { r := (f() + g()) } }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 5; progress := true };"
       "if (d && ((pc_1 == 2) && ?)) { pc_1 := 3; progress := true };"
       "if (!(d) && ((pc_1 == 2) && ?)) { pc_1 := 4; progress := true };"
       "if ((pc_1 == 4) && ?) { r := (f(1) + g(1)); progress := true };"
       "if ((pc_1 == 3) && ?) { x := 1; pc_1 := 1; progress := true }"},
  };
  for (const auto& c : cases) EXPECT_EQ(steps(c.body).text, lines(S(c.want))) << c.body;
}

// A condition that draws is tested inside one step, so that its ? and the
// step guard's ? are printed in two statements and draw apart.
TEST(Steps, ConditionsThatDrawAreTestedInsideOneStep) {
  expectSteps({
      {"if (?) { x := 1 } else { x := 2 }",
       "if ((pc_1 == 1) && ?) { if (?) { pc_1 := 2 } else { pc_1 := 3 }; progress := true };"
       "if ((pc_1 == 3) && ?) { x := 2; pc_1 := 4; progress := true };"
       "if ((pc_1 == 2) && ?) { x := 1; pc_1 := 4; progress := true }",
       4},
      {"while (!(?)) { x := 1 }; y := 2",
       "if ((pc_1 == 1) && ?) { if (!(?)) { pc_1 := 2 } else { pc_1 := 3 }; progress := true };"
       "if ((pc_1 == 2) && ?) { x := 1; pc_1 := 1; progress := true };"
       "if ((pc_1 == 3) && ?) { y := 2; pc_1 := 4; progress := true }",
       4},
      // At any depth, call arguments included; ?? does not draw.
      {"if ((f(?) > 0)) { x := 1 }; if ((?? > 0)) { x := 2 }",
       "if ((pc_1 == 1) && ?) { if ((f(?) > 0)) { pc_1 := 2 } else { pc_1 := 3 }; progress := true };"
       "if ((pc_1 == 2) && ?) { x := 1; pc_1 := 3; progress := true };"
       "if ((?? > 0) && ((pc_1 == 3) && ?)) { pc_1 := 4; progress := true };"
       "if (!((?? > 0)) && ((pc_1 == 3) && ?)) { pc_1 := 5; progress := true };"
       "if ((pc_1 == 4) && ?) { x := 2; pc_1 := 5; progress := true }",
       5},
      // The jumps inside the step are redirected like any other: an if that
      // ends a loop body returns to the loop test ...
      {"while (c) { if ((x > 0) && ?) { x := 1 } }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 4; progress := true };"
       "if ((pc_1 == 2) && ?) { if ((x > 0) && ?) { pc_1 := 3 } else { pc_1 := 1 }; progress := true };"
       "if ((pc_1 == 3) && ?) { x := 1; pc_1 := 1; progress := true }",
       4},
      // ... and a loop that ends a then list jumps over the else steps.
      {"if (c) { while (?) { x := 1 } } else { y := 2 }",
       "if (c && ((pc_1 == 1) && ?)) { pc_1 := 2; progress := true };"
       "if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 4; progress := true };"
       "if ((pc_1 == 4) && ?) { y := 2; pc_1 := 5; progress := true };"
       "if ((pc_1 == 2) && ?) { if (?) { pc_1 := 3 } else { pc_1 := 5 }; progress := true };"
       "if ((pc_1 == 3) && ?) { x := 1; pc_1 := 2; progress := true }",
       5},
  });
}

TEST(Steps, ChunkAndAccumulator) {
  const ProgInfo info(1, 0, Names{}, {});
  auto [chunk, next] = transformStmt(info, S1("while (c) { x := 1 }"), 5, 2);
  EXPECT_EQ(lines(chunk), lines(S("if ((pc_2 == 6) && ?) { x := 1; pc_2 := 5; progress := true };"
                                  "if (!(c) && ((pc_2 == 5) && ?)) { pc_2 := 7; progress := true };"
                                  "if (c && ((pc_2 == 5) && ?)) { pc_2 := 6; progress := true }")));
  EXPECT_EQ(next, 7);

  Stmts acc = S("b; a");  // earlier steps, last first
  auto [all, end] = transformStmtsAcc(info, acc, 3, 1, S("x := 1"));
  EXPECT_EQ(lines(all), lines(S("a; b; if ((pc_1 == 3) && ?) { x := 1; pc_1 := 4; progress := true }")));
  EXPECT_EQ(end, 4);
}

TEST(Steps, Shunting) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"pc_1 := 4", "pc_1 := 9"},
      {"pc_1 := 5", "pc_1 := 5"},
      {"pc_2 := 4", "pc_2 := 4"},
      {"pc_1 := (4 + 0)", "pc_1 := (4 + 0)"},
      {"if (c) { pc_1 := 4 } else { while (d) { pc_1 := 4 } }", "if (c) { pc_1 := 9 } else { while (d) { pc_1 := 9 } }"},
      {"if ((pc_1 == 2) && ?) { if (?) { pc_1 := 4 } else { pc_1 := 4 }; progress := true }",
       "if ((pc_1 == 2) && ?) { if (?) { pc_1 := 9 } else { pc_1 := 9 }; progress := true }"},
      {"atomic { pc_1 := 4 }", "atomic { pc_1 := 4 }"},
      {"x := f(a, 4)", "x := f(a, 9)"},
      {"x := (f(4) + !(g(4)))", "x := (f(9) + !(g(9)))"},
      {"x := f(g(4), 3)", "x := f(g(4), 3)"},
      {"f(4)", "f(9)"},
      {"!(f(4))", "!(f(4))"},
      {"return f(4)", "return f(4)"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines(shuntPcInStmts(S(c.in), 4, 9, 1)), lines(S(c.want))) << c.in;
  const Stmt* same = S1("if (c) { x := 1 }");
  EXPECT_EQ(shuntPcInStmt(same, 4, 9, 1), same);
}

TEST(Steps, CallDetection) {
  EXPECT_TRUE(exprHasCall(E("(1 + !(f()))")));
  EXPECT_FALSE(exprHasCall(E("(1 + !(x))")));
  EXPECT_TRUE(isCallStmt(S1("x := (a + f())")));
  EXPECT_TRUE(isCallStmt(S1("f()")));
  EXPECT_FALSE(isCallStmt(S1("!(f())")));
  EXPECT_FALSE(isCallStmt(S1("if (f()) { nop }")));
  EXPECT_FALSE(isCallStmt(S1("return f()")));
}

// Values are handed out depth first and never reused; deep nesting costs
// no more than the steps themselves.
TEST(Steps, DeepNesting) {
  std::string body = "x := 0";
  for (int i = 0; i < 400; ++i) body = "while (c) { " + body + " }";
  const ProgInfo info(1, 0, Names{}, {});
  auto [list, end] = transformStmtsAcc(info, {}, 1, 1, S(body));
  EXPECT_EQ(end, 402);
  ASSERT_EQ(list.size(), 801u);
  // The innermost body returns to the innermost test; the innermost exit to
  // the next test out.
  EXPECT_EQ(textForm(list.back()), textForm(S1("if ((pc_1 == 401) && ?) { x := 0; pc_1 := 400; progress := true }")));
  EXPECT_EQ(textForm(list[list.size() - 2]),
            textForm(S1("if (!(c) && ((pc_1 == 400) && ?)) { pc_1 := 399; progress := true }")));
  EXPECT_EQ(textForm(list[1]), textForm(S1("if (!(c) && ((pc_1 == 1) && ?)) { pc_1 := 402; progress := true }")));
}

}  // namespace
}  // namespace quorvel
