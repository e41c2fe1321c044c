/*
 * Checks generated call steps against expected programs written in the same syntax. The expected
 * programs are read with S or S1 and printed with lines, like the generated ones. The cases cover
 * each budget form, nested calls, the undoing of a switched-out call, per-thread sharing of blocks
 * and the small builders.
 */
#include "seq/calls.h"

#include <gtest/gtest.h>

#include "seq/info.h"
#include "seq/test_terms.h"

namespace quorvel {
namespace {

using terms::lines;
using terms::S;
using terms::S1;

// Each call builds a fresh ProgInfo with the given budget and shared names, and checks that the
// next value is p + 1.
std::string callStep(std::int64_t k, Names shared, const char* stmt, int p, std::int64_t t = 1) {
  const ProgInfo info(1, k, std::move(shared), {});
  auto [chunk, next] = callStmtTrans(info, S1(stmt), p, t);
  EXPECT_EQ(next, p + 1);
  return lines(chunk);
}

TEST(Calls, WorkedExampleK2) {
  // With p = 4 the return pc is 5. The catch reloads copy 2q-1, so copies 1 and 3 for K = 2, which
  // the switch block stored at phases 0 and 1.
  EXPECT_EQ(callStep(2, Names{"x", "y"}, "r := f(a)", 4), lines(S(R"(
    if ((pc_1 == 4) && ?) {
      // Function call: save copy of shared variables;
      if (phase_1 == 0) { x_1_0 := x; y_1_0 := y };
      if (phase_1 == 1) { x_1_2 := x; y_1_2 := y; x := x_1_0; y := y_1_0 };
      if (phase_1 == 2) { x_1_4 := x; y_1_4 := y; x := x_1_0; y := y_1_0 };
      r := f(a, 5);
      progress := true;
      // Post Function Call:;
      if ((phase_1 <= 2) && !(ret)) { phase_p_1 := 0; phase_1 := 0 };
      if ((phase_1 <= 2) && ret) {
        ret := false; phase_p_1 := 0;
        if (phase_1 == 1) { x := x_1_1; y := y_1_1 };
        if (phase_1 == 2) { x := x_1_3; y := y_1_3 }
      }
    })")));
}

TEST(Calls, WorkedExampleK0) {
  // With K = 0 neither the save block nor the catch block appears.
  EXPECT_EQ(callStep(0, Names{"x", "y"}, "r := f(a)", 4),
            lines(S("if ((pc_1 == 4) && ?) { r := f(a, 5); progress := true }")));
}

// With no shared variables the phase tests are still emitted with empty bodies. A call nested in
// the arguments gets 0 while the outer call gets p + 1 = 4.
TEST(Calls, Forms) {
  struct Case {
    std::int64_t k;
    std::vector<std::string_view> shared;
    const char* stmt;
    const char* want;
  } cases[] = {
      {0, {}, "x := (f() + g())", "if ((pc_1 == 3) && ?) { x := (f(4) + g(4)); progress := true }"},
      {0, {}, "f()", "if ((pc_1 == 3) && ?) { f(4); progress := true }"},
      // Every procedure has the extra parameter, so a call in the arguments
      // gets 0, which sets no program counter.
      {0, {}, "x := f(g(a), h(b(c)))", "if ((pc_1 == 3) && ?) { x := f(g(a, 0), h(b(c, 0), 0), 4); progress := true }"},
      {-1, {"x"}, "x := f(a)", "if ((pc_1 == 3) && ?) { // No function call possible!; assume(false) }"},
      {1, {}, "f()",
       "if ((pc_1 == 3) && ?) { // Function call: save copy of shared variables; if (phase_1 == 0) { };"
       " if (phase_1 == 1) { }; f(4); progress := true; // Post Function Call:;"
       " if ((phase_1 <= 1) && !(ret)) { phase_p_1 := 0; phase_1 := 0 };"
       " if ((phase_1 <= 1) && ret) { ret := false; phase_p_1 := 0 } }"},
      {1, {"x"}, "f()",
       "if ((pc_1 == 3) && ?) { // Function call: save copy of shared variables; if (phase_1 == 0) { x_1_0 := x };"
       " if (phase_1 == 1) { x_1_2 := x; x := x_1_0 }; f(4); progress := true; // Post Function Call:;"
       " if ((phase_1 <= 1) && !(ret)) { phase_p_1 := 0; phase_1 := 0 };"
       " if ((phase_1 <= 1) && ret) { ret := false; phase_p_1 := 0; if (phase_1 == 1) { x := x_1_1 } } }"},
  };
  // Every case runs at p = 3; the statement text is printed on failure to name the case.
  for (const auto& c : cases) EXPECT_EQ(callStep(c.k, Names(c.shared), c.stmt, 3), lines(S(c.want))) << c.stmt;
}

// A switched-out call leaves no trace: the first attempt saves the thread's
// own variables, and after a switch-out they go back to those values while
// the shared ones go back to their values at the switch.
TEST(Calls, SwitchedOutCallIsUndone) {
  // Thread 1 has the own variables t1_c and t1_main_l and thread 2 has none, as the two
  // expectations below show.
  const ProgInfo info(2, 2, Names{"x", "y"}, {}, {Names{"t1_c", "t1_main_l"}, Names{}});
  // Every step here is at p = 3, so each call gets return pc 4.
  auto step = [&](const char* stmt, std::int64_t t) { return lines(callStmtTrans(info, S1(stmt), 3, t).first); };
  EXPECT_EQ(step("t1_main_l := t1_bump(t1_main_l)", 1), lines(S(R"(
    if ((pc_1 == 3) && ?) {
      // Function call: save copy of shared variables;
      if (phase_1 == 0) { x_1_0 := x; y_1_0 := y; t1_c_1_0 := t1_c; t1_main_l_1_0 := t1_main_l };
      if (phase_1 == 1) { x_1_2 := x; y_1_2 := y; x := x_1_0; y := y_1_0 };
      if (phase_1 == 2) { x_1_4 := x; y_1_4 := y; x := x_1_0; y := y_1_0 };
      t1_main_l := t1_bump(t1_main_l, 4);
      progress := true;
      // Post Function Call:;
      if ((phase_1 <= 2) && !(ret)) { phase_p_1 := 0; phase_1 := 0 };
      if ((phase_1 <= 2) && ret) {
        ret := false; phase_p_1 := 0; t1_c := t1_c_1_0; t1_main_l := t1_main_l_1_0;
        if (phase_1 == 1) { x := x_1_1; y := y_1_1 };
        if (phase_1 == 2) { x := x_1_3; y := y_1_3 }
      }
    })")));
  // A thread without own variables only puts the shared ones back.
  EXPECT_EQ(step("x := t2_f()", 2), lines(S(R"(
    if ((pc_2 == 3) && ?) {
      // Function call: save copy of shared variables;
      if (phase_2 == 0) { x_2_0 := x; y_2_0 := y };
      if (phase_2 == 1) { x_2_2 := x; y_2_2 := y; x := x_2_0; y := y_2_0 };
      if (phase_2 == 2) { x_2_4 := x; y_2_4 := y; x := x_2_0; y := y_2_0 };
      x := t2_f(4);
      progress := true;
      // Post Function Call:;
      if ((phase_2 <= 2) && !(ret)) { phase_p_2 := 0; phase_2 := 0 };
      if ((phase_2 <= 2) && ret) {
        ret := false; phase_p_2 := 0;
        if (phase_2 == 1) { x := x_2_1; y := y_2_1 };
        if (phase_2 == 2) { x := x_2_3; y := y_2_3 }
      }
    })")));
  // Without shared variables there is no value at a switch to go back to.
  EXPECT_EQ(lines(mainCatchBlock(1, 1, Names{"a", "b"}, Names{})),
            lines(S("if ((phase_1 <= 1) && !(ret)) { phase_p_1 := 0; phase_1 := 0 };"
                    "if ((phase_1 <= 1) && ret) { ret := false; phase_p_1 := 0; a := a_1_0; b := b_1_0 }")));
}

TEST(Calls, BlocksAreBuiltOncePerThread) {
  const ProgInfo info(2, 1, Names{"x"}, {});
  // data() compares identity, so two equal blocks built apart would fail; thread 2 must get a
  // block of its own.
  EXPECT_EQ(functionBlock(1, info).data(), functionBlock(1, info).data());
  EXPECT_NE(functionBlock(1, info).data(), functionBlock(2, info).data());
  auto [a, na] = callStmtTrans(info, S1("f()"), 1, 2);
  auto [b, nb] = callStmtTrans(info, S1("g()"), 7, 2);
  // Steps at p = 1 and p = 7 differ in guard and call, yet hold the same nodes for the save
  // block's opening comment and the catch block's last statement.
  EXPECT_EQ(a[0]->body[0], b[0]->body[0]);  // the comment that opens the save block
  EXPECT_EQ(a[0]->body.back(), b[0]->body.back());  // the catch block
  EXPECT_EQ(lines(functionBlock(2, info)),
            lines(S("// Function call: save copy of shared variables; if (phase_2 == 0) { x_2_0 := x };"
                    "if (phase_2 == 1) { x_2_2 := x; x := x_2_0 }")));
}

TEST(Calls, Pieces) {
  // The copy number is used as given: j = 3 gives a_2_3.
  EXPECT_EQ(lines(saveShared(2, 3, Names{"a", "b"})), lines(S("a_2_3 := a; b_2_3 := b")));
  EXPECT_EQ(lines(setSharedZero(2, Names{"a", "b"})), lines(S("a := a_2_0; b := b_2_0")));
  EXPECT_EQ(lines(mainCatchBlock(3, 2)), lines(S("if ((phase_2 <= 3) && !(ret)) { phase_p_2 := 0; phase_2 := 0 };"
                                                 "if ((phase_2 <= 3) && ret) { ret := false; phase_p_2 := 0 }")));
  // For q = 1 the load reads copy 2q-1 = 1.
  EXPECT_EQ(textForm(setSharedBlock(1, Names{"a"}, 1)), textForm(S1("if (phase_1 == 1) { a := a_1_1 }")));
  // p = 6 gives return pc 7, and the call under ! gets it because unary operands are rewritten.
  EXPECT_EQ(textForm(transCallStmt(6, S1("y := !(f(a))"))), textForm(S1("y := !(f(a, 7))")));
}

}  // namespace
}  // namespace quorvel
