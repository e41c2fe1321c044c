/*
 * Checks the generated variable names, appendVar, the order and shape of seqVars for several
 * thread counts and budgets, the thread-global declarations, and the own-variable copies. Expected
 * declaration lists are parsed from text and compared line by line, or reduced to a string of
 * names by the local `names` helper.
 */
#include "seq/instrument.h"

#include <gtest/gtest.h>

#include "seq/test_terms.h"

namespace quorvel {
namespace {

using terms::lines;
using terms::V;

TEST(Instrument, Names) {
  // pcName and mkPc must give the same text, which the step builders rely on.
  EXPECT_EQ(mkPc(1), "pc_1");
  EXPECT_EQ(pcName(10), "pc_10");
  EXPECT_EQ(mkPc(10), pcName(10));
  EXPECT_EQ(mkPhase(3), "phase_3");
  EXPECT_EQ(mkPhasePrime(12), "phase_p_12");
  EXPECT_EQ(mkSh("x", 10, 0), "x_10_0");
  EXPECT_EQ(mkSh("flag", 2, 13), "flag_2_13");
}

TEST(Instrument, AppendVar) {
  EXPECT_EQ(textForm(appendVar("1_2", IntDecl("y"))), textForm(IntDecl("y_1_2")));
  EXPECT_EQ(textForm(appendVar("1_2", BoolDef("b", true))), textForm(BoolDef("b_1_2", true)));
  // An int definition keeps its negative initial value under the new name.
  EXPECT_EQ(textForm(appendVar("3_0", IntDef("x", -7))), textForm(IntDef("x_3_0", -7)));
  EXPECT_EQ(textForm(appendVar("3_0", BoolDecl("c"))), textForm(BoolDecl("c_3_0")));
}

// The declarations of the worked example: threads t1 and t2, K = 1, shared
// int x = 0, and int r in t1.
TEST(Instrument, WorkedExample) {
  // Two threads, K = 1 and one shared int: each thread gets three copies of x, numbered 0 to 2.
  Vars instr = seqVars(2, 1, V("int x = 0"));
  const char* want = R"(
    // Instrumentation variables.;
    //   Phase and phase prime variables, for each phase.;
    int phase_1 = 0; int phase_2 = 0; int phase_p_1 = 0; int phase_p_2 = 0;
    //   Current "running" thread.; int running = 0;
    //   "progress": Force exploration progress.; bool progress = true;
    //   "ret": Used to break out for a context switch from a (maybe nested) function call.; bool ret = false;
    //   Program counters.; int pc_1 = 1; int pc_2 = 1;
    //   Shared variables Instances: SV0, SV1, .. , SV(2*K+1).;
    int x_1_0 = 0; int x_1_1 = 0; int x_1_2 = 0; int x_2_0 = 0; int x_2_1 = 0; int x_2_2 = 0)";
  EXPECT_EQ(lines(instr), lines(V(want)));

  // The thread's global r is declared as t1_r under the block's comment line.
  EXPECT_EQ(lines(progGVarsWithComment(Prog("t1", "main", V("int r"), {}))),
            lines(mkList<Var>({CommentDecl("Thread t1 global variables."), IntDecl("t1_r")})));
  // A block with no globals still gets its comment line.
  EXPECT_EQ(lines(progGVarsWithComment(Prog("t2", "main", {}, {}))),
            lines(mkList<Var>({CommentDecl("Thread t2 global variables.")})));
}

// Renders each comment as "#" and each named declaration as its name plus a space, so "##" at the
// start is the header followed directly by the phase comment.
std::string names(Vars l) {
  std::string out;
  for (const Var* v : l) out += v->kind == Var::Kind::CommentDecl ? std::string("#") : std::string(varName(v)) + " ";
  return out;
}

TEST(Instrument, SeqVarsShapes) {
  struct Case {
    std::int64_t n, k;
    const char* shared;
    const char* want;
  } cases[] = {
      {1, 0, "int x = 0", "##running #progress #pc_1 "},
      {2, -3, "int x = 0", "##running #progress #pc_1 pc_2 "},
      {1, 1, "", "##phase_1 phase_p_1 #running #progress #ret #pc_1 #"},
      {2, 1, "int x; bool y",
       "##phase_1 phase_2 phase_p_1 phase_p_2 #running #progress #ret #pc_1 pc_2 "
       "#x_1_0 x_1_1 x_1_2 x_2_0 x_2_1 x_2_2 y_1_0 y_1_1 y_1_2 y_2_0 y_2_1 y_2_2 "},
      {1, 2, "int x", "##phase_1 phase_p_1 #running #progress #ret #pc_1 #x_1_0 x_1_1 x_1_2 x_1_3 x_1_4 "},
  };
  for (const auto& c : cases) EXPECT_EQ(names(seqVars(c.n, c.k, V(c.shared))), c.want) << c.n << " " << c.k;

  // With ten threads, the primes start right after phase_10, the copies start right after pc_10,
  // and two-digit thread numbers appear in copy names.
  Vars ten = seqVars(10, 1, V("int x"));
  EXPECT_NE(names(ten).find("phase_10 phase_p_1 "), std::string::npos);
  EXPECT_NE(names(ten).find("pc_10 #x_1_0"), std::string::npos);
  EXPECT_NE(names(ten).find("x_10_0 x_10_1 x_10_2 "), std::string::npos);
}

TEST(Instrument, CopiesKeepKindAndInitialValue) {
  Vars l = seqVars(1, 1, V("bool b = true; int y"));
  // One thread and K = 1 give six trailing copies, b_1_0 to b_1_2 then y_1_0 to y_1_2, so size - 6
  // is b's first copy, which keeps true.
  EXPECT_EQ(textForm(l[l.size() - 6]), textForm(BoolDef("b_1_0", true)));
  EXPECT_EQ(textForm(l[l.size() - 1]), textForm(IntDecl("y_1_2")));
}

// Own variables are named as their declarations print them; their copies
// take only the kind, never the initial value.
TEST(Instrument, OwnVariables) {
  // The retpc parameter does not appear among the own variables, since ownVars reads only the
  // entry's locals.
  const Proc* entry = terms::P("void", "t_m", "int retpc", "int t_m_i; bool t_m_j = true", "nop");
  Vars decls = mkList<Var>({IntDef("a", 1), CommentDecl("not a variable"), BoolDecl("b")});
  Vars own = ownVars(Prog("t", "m", decls, {}), entry);
  EXPECT_EQ(lines(own), lines(V("int t_a = 1; bool t_b; int t_m_i; bool t_m_j = true")));
  // The empty second list still uses up thread 2, so u becomes u_3_0, and its false initial value
  // is dropped.
  EXPECT_EQ(lines(ownVarCopies({own, {}, V("bool u = false")})),
            lines(V("//   Thread variables instances: TV0 (own globals and entry locals).;"
                    "int t_a_1_0; bool t_b_1_0; int t_m_i_1_0; bool t_m_j_1_0; bool u_3_0")));
  // Empty or missing lists give an empty result, not a lone comment.
  EXPECT_TRUE(ownVarCopies({{}, {}}).empty());
  EXPECT_TRUE(ownVarCopies({}).empty());
}

}  // namespace
}  // namespace quorvel
