/*
 * Checks the generators against expected text: merging threads into one program with prefixes and
 * retpc parameters, the per-thread guarded procedures, the statement builders and step numbering,
 * and the block-prefix helpers together with iter.
 */
#include "seq/generators.h"

#include <gtest/gtest.h>

#include "seq/calls.h"
#include "seq/info.h"
#include "seq/test_terms.h"

namespace quorvel {
namespace {

using terms::E;
using terms::lines;
using terms::P;
using terms::S;
using terms::S1;
using terms::V;

TEST(Generators, ConcToSeq) {
  const Program* t1 = Prog("t1", "main", V("int g"),
                           mkList<Proc>({P("void", "main", "", "int l", "g := f(l)"),
                                         P("int", "f", "int a", "", "return (a + g)")}));
  const Program* t2 = Prog("t2", "main", {}, mkList<Proc>({P("void", "main", "", "", "s := 1")}));
  const Program* out = concToSeq(CProg("t1", V("int s = 0"), mkList<Program>({t1, t2})));
  EXPECT_EQ(out->name, "Name");
  EXPECT_EQ(out->main, "main");
  // Thread t2 declares no globals, so only t1's prefixed g comes before the shared s.
  EXPECT_EQ(lines(out->decls), lines(V("int t1_g; int s = 0")));
  ASSERT_EQ(out->procs.size(), 3u);
  // Here the thread prefix goes on first, so a local takes the procedure
  // prefix over its thread prefix and parameters get the prefixed name.
  EXPECT_EQ(lines(out->procs[0]), lines(P("void", "t1_main", "int retpc", "int t1_main_t1_l", "t1_g := t1_f(t1_main_t1_l)")));
  EXPECT_EQ(lines(out->procs[1]), lines(P("int", "t1_f", "int t1_f_a, int retpc", "", "return (t1_f_a + t1_g)")));
  EXPECT_EQ(lines(out->procs[2]), lines(P("void", "t2_main", "int retpc", "", "s := 1")));
}

TEST(Generators, PerThreadProcedures) {
  const ProgInfo one(1, 1, Names{"x"}, {});
  // With K = 1 and one shared x, phase 0 copies x into x_1_0. Phase 1 saves x into x_1_2 and then
  // restores x from x_1_0.
  EXPECT_EQ(lines(callProc(one)),
            lines(P("void", "preFunctionCall", "", "",
                    "if (running == 1) { // Function call: save copy of shared variables;"
                    " if (phase_1 == 0) { x_1_0 := x }; if (phase_1 == 1) { x_1_2 := x; x := x_1_0 } }")));
  // One thread with budget 2, so both guards compare phase_1 with 2 and differ only on ret.
  EXPECT_EQ(lines(catchProc(2, 1)), lines(P("void", "postFunctionCall", "", "",
                                            "if (running == 1) { if ((phase_1 <= 2) && !(ret)) { phase_p_1 := 0; phase_1 := 0 };"
                                            " if ((phase_1 <= 2) && ret) { ret := false; phase_p_1 := 0 } }")));
  const ProgInfo two(2, 1, Names{}, {});
  EXPECT_EQ(lines(csProc(two)), lines(P("void", "maybeCS", "int dummy", "",
                                        "if (running == 1) { maybeCS() }; if (running == 2) { maybeCS() }")));
  EXPECT_EQ(lines(csBlockCall()), lines(S("maybeCS()")));
  // Even with no shared variables, each of the two threads contributes one guarded statement.
  EXPECT_EQ(callProc(two)->stmts.size(), 2u);
}

TEST(Generators, Statements) {
  // Thread 2 at phase 3 restores from the copies numbered 5, as the expected text shows.
  EXPECT_EQ(textForm(setSharedBlock(2, Names{"x", "y"}, 3)), textForm(S1("if (phase_2 == 3) { x := x_2_5; y := y_2_5 }")));
  EXPECT_TRUE(stmtHasCall(S1("x := (1 + f())")));
  EXPECT_FALSE(stmtHasCall(S1("f()")));
  EXPECT_FALSE(stmtHasCall(S1("return f()")));

  const ProgInfo info(1, 0, Names{}, {});
  auto [steps, end] = transformStmts(info, 1, S("x := 1"));
  // With K = 0 and no shared variables, one statement becomes a single step: it is guarded by pc_1
  // == 1 and moves pc_1 to 2, so the end value is 2.
  EXPECT_EQ(lines(steps), lines(S("if ((pc_1 == 1) && ?) { x := 1; pc_1 := 2; progress := true }")));
  EXPECT_EQ(end, 2);
  const Proc* proc = transformProc(1, info, P("void", "m", "int a", "int b", "x := 1"));
  EXPECT_EQ(lines(proc), lines(P("void", "m", "int a", "int b", "if ((pc_1 == 1) && ?) { x := 1; pc_1 := 2; progress := true }")));
}

TEST(Generators, BlockHelpers) {
  const Program* b = Prog("t", "m", V("int g; bool h = false"), mkList<Proc>({P("void", "m", "", "int l", "l := g")}));
  EXPECT_EQ(lines(progGVars(b)), lines(V("int t_g; bool t_h = false")));
  EXPECT_EQ(lines(progProcs(b)[0]), lines(P("void", "t_m", "", "int t_l", "t_l := t_g")));
  // 3 doubled four times is 48; zero rounds return x unchanged.
  EXPECT_EQ(iter([](int x) { return x * 2; }, 3, 4), 48);
  EXPECT_EQ(iter([](int x) { return x * 2; }, 3, 0), 3);
}

}  // namespace
}  // namespace quorvel
