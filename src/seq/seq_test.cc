/*
 * Tests the sequentialization end to end. Each test builds small concurrent programs from text
 * terms, runs concToSeq3, and compares the printed declarations and procedures. The worked example
 * is checked in full at K = 1. Other tests vary K (-1, 0, 1, 2 and the limit), the threads, their
 * locals and own variables, and feed bad or very deep call graphs. Steps are reached by position:
 * stmts[2] of main is the while loop. Its body holds six fixed statements, one switch block per
 * thread, a hop and a comment, then hop, comment and section for each thread.
 */
#include "seq/seq.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/failure.h"
#include "base/large_stack.h"
#include "seq/calls.h"
#include "seq/instrument.h"
#include "seq/test_terms.h"

namespace quorvel {
namespace {

using terms::lines;
using terms::P;
using terms::S;
using terms::V;

// A thread block whose entry procedure is its first procedure. decls is parsed as a declaration
// list.
const Program* block(const char* name, const char* decls, std::vector<const Proc*> procs) {
  return Prog(intern(name), procs.front()->name, V(decls), mkList<Proc>(procs));
}

// The concurrent program takes the name of its first block.
const ConcProgram* program(const char* shared, std::vector<const Program*> blocks) {
  return CProg(blocks.front()->name, V(shared), mkList<Program>(blocks));
}

// Shared int x = 0; t1 with global r: main() { r = inc(); assert(r > 0); }
// and int inc() { x = x + 1; return x; }; t2: main() { x = 0; }.
const ConcProgram* workedExample() {
  return program("int x = 0",
                 {block("t1", "int r",
                        {P("void", "main", "", "", "r := inc(); assert((r > 0))"),
                         P("int", "inc", "", "", "x := (x + 1); return x")}),
                  block("t2", "", {P("void", "main", "", "", "x := 0")})});
}

// At K = 1 each shared variable gets copies _t_0 to _t_2 (2K + 1) per thread. Thread 1's two
// statements take values 1 and 2, so it ends at 3; thread 2's single statement ends it at 2.
TEST(Seq, WorkedExample) {
  const Program* out = concToSeq3(1, workedExample());
  EXPECT_EQ(out->name, "Name");
  EXPECT_EQ(out->main, "main");
  // Only t1 has an own variable, t1_r, so only t1 gets a TV0 copy. t2 contributes just its
  // comment.
  EXPECT_EQ(lines(out->decls), lines(V(R"(
    // Instrumentation variables.;
    //   Phase and phase prime variables, for each phase.;
    int phase_1 = 0; int phase_2 = 0; int phase_p_1 = 0; int phase_p_2 = 0;
    //   Current "running" thread.; int running = 0;
    //   "progress": Force exploration progress.; bool progress = true;
    //   "ret": Used to break out for a context switch from a (maybe nested) function call.; bool ret = false;
    //   Program counters.; int pc_1 = 1; int pc_2 = 1;
    //   Shared variables Instances: SV0, SV1, .. , SV(2*K+1).;
    int x_1_0 = 0; int x_1_1 = 0; int x_1_2 = 0; int x_2_0 = 0; int x_2_1 = 0; int x_2_2 = 0;
    //   Thread variables instances: TV0 (own globals and entry locals).; int t1_r_1_0;
    // Thread t1 global variables.; int t1_r;
    // Thread t2 global variables.;
    // Shared Variables.; int x = 0)")));

  ASSERT_EQ(out->procs.size(), 2u);
  // The call step passes 2, the value after the call, as the callee's return pc. It saves copies
  // in phase 0 and swaps in copy 0 in phase 1. On the ret branch it puts t1_r back from its copy.
  EXPECT_EQ(lines(out->procs[0]), lines(P("void", "main", "", "", R"(
    hop;
    // Main Loop .. stops when no progress is made;
    while (progress) {
      hop;
      // Reset progress to none (false):;
      progress := false;
      hop;
      hop;
      // Context switch block:;
      if (!((pc_1 == 3)) && ?) { running := 1 };
      if (!((pc_2 == 2)) && ?) { running := 2 };
      hop;
      // The proper thread statements:;
      hop;
      // Thread number 1 statements:;
      if (!((pc_1 == 3)) && (running == 1)) {
        if ((pc_1 == 1) && ?) {
          // Function call: save copy of shared variables;
          if (phase_1 == 0) { x_1_0 := x; t1_r_1_0 := t1_r };
          if (phase_1 == 1) { x_1_2 := x; x := x_1_0 };
          t1_r := t1_inc(2);
          progress := true;
          // Post Function Call:;
          if ((phase_1 <= 1) && !(ret)) { phase_p_1 := 0; phase_1 := 0 };
          if ((phase_1 <= 1) && ret) { ret := false; phase_p_1 := 0; t1_r := t1_r_1_0; if (phase_1 == 1) { x := x_1_1 } }
        };
        if ((pc_1 == 2) && ?) { assert((t1_r > 0)); pc_1 := 3; progress := true }
      };
      hop;
      // Thread number 2 statements:;
      if (!((pc_2 == 2)) && (running == 2)) {
        if ((pc_2 == 1) && ?) { x := 0; pc_2 := 2; progress := true }
      };
      hop
    })")));

  // The callee gains a retpc parameter and a switch block around its statement. It sets pc_1 only
  // when no return is pending and retpc is positive; otherwise, with unequal phases, it assumes
  // false.
  EXPECT_EQ(lines(out->procs[1]), lines(P("int", "t1_inc", "int retpc", "", R"(
    // Begin CS-block;
    if (!(ret) && ?) {
      if ((phase_p_1 == phase_1) && (phase_1 < 1)) { if (phase_1 == 0) { x_1_1 := x }; phase_1 := (phase_1 + 1); ret := true };
      if ((phase_p_1 < phase_1) && !(ret)) { if ((phase_p_1 == 0) && (x == x_1_1)) { phase_p_1 := 1; x := x_1_2 } }
    };
    // End CS-block;
    if (!(ret)) { x := (x + 1) };
    // Begin CS-block;
    if (!(ret) && ?) {
      if ((phase_p_1 == phase_1) && (phase_1 < 1)) { if (phase_1 == 0) { x_1_1 := x }; phase_1 := (phase_1 + 1); ret := true };
      if ((phase_p_1 < phase_1) && !(ret)) { if ((phase_p_1 == 0) && (x == x_1_1)) { phase_p_1 := 1; x := x_1_2 } }
    };
    // End CS-block;
    hop;
    // Update the program counter value.;
    if (!(ret) && (retpc > 0)) { if (phase_p_1 == phase_1) { pc_1 := retpc } else { assume(false) } };
    return x)")));
}

// K = 0 drops the phase, ret and copy variables, and the call step and callee lose their switch
// handling. body[12] is thread 1's section.
TEST(Seq, BudgetZero) {
  const Program* out = concToSeq3(0, workedExample());
  EXPECT_EQ(lines(out->decls), lines(V(R"(
    // Instrumentation variables.;
    //   Current "running" thread.; int running = 0;
    //   "progress": Force exploration progress.; bool progress = true;
    //   Program counters.; int pc_1 = 1; int pc_2 = 1;
    // Thread t1 global variables.; int t1_r;
    // Thread t2 global variables.;
    // Shared Variables.; int x = 0)")));
  const Stmt* section = out->procs[0]->stmts[2]->body[12];
  EXPECT_EQ(textForm(section->body[0]), textForm(S("if ((pc_1 == 1) && ?) { t1_r := t1_inc(2); progress := true }")[0]));
  EXPECT_EQ(lines(out->procs[1]->stmts), lines(S("x := (x + 1); hop; // Update the program counter value.;"
                                                 "if (retpc > 0) { pc_1 := retpc }; return x")));
}

TEST(Seq, NoCallsPossible) {
  // At K = -1 calls are impossible: inc is not emitted, and the call step can only block.
  const Program* out = concToSeq3(-1, workedExample());
  ASSERT_EQ(out->procs.size(), 1u);
  const Stmt* section = out->procs[0]->stmts[2]->body[12];
  EXPECT_EQ(textForm(section->body[0]),
            textForm(S("if ((pc_1 == 1) && ?) { // No function call possible!; assume(false) }")[0]));
}

TEST(Seq, OneThreadWithoutShared) {
  // An empty shared list still ends the declarations with the shared comment. Entry locals get
  // block and procedure prefixes, and the single statement yields end value 2.
  const Program* out = concToSeq3(1, program("", {block("solo", "", {P("void", "go", "", "int i; bool b", "i := 1")})}));
  EXPECT_EQ(textForm(out->decls.back()), textForm(CommentDecl("Shared Variables.")));
  const Proc* main = out->procs[0];
  EXPECT_EQ(textForm(main->locals), textForm(V("int solo_go_i; bool solo_go_b")));
  EXPECT_EQ(lines(main->stmts[2]->body), lines(S(R"(
    hop; // Reset progress to none (false):; progress := false; hop; hop; // Context switch block:;
    if (!((pc_1 == 2)) && ?) { running := 1 };
    hop; // The proper thread statements:;
    hop; // Thread number 1 statements:;
    if (!((pc_1 == 2)) && (running == 1)) { if ((pc_1 == 1) && ?) { solo_go_i := 1; pc_1 := 2; progress := true } };
    hop)")));
}

TEST(Seq, LocalsOfMainAndThreadOrder) {
  // Three threads: a and c have entry locals and extra procedures, while b has neither.
  const ConcProgram* p = program("int s", {block("a", "bool g = true", {P("void", "m", "", "int i", "nop"), P("void", "h", "", "", "nop")}),
                                           block("b", "", {P("void", "m", "", "", "nop")}),
                                           block("c", "", {P("void", "m", "", "int j", "nop"), P("void", "k", "", "", "nop")})});
  const Program* out = concToSeq3(0, p);
  // main declares the entry locals of a and c in thread order. Non-entry procedures follow as
  // block_procedure.
  EXPECT_EQ(textForm(out->procs[0]->locals), textForm(V("int a_m_i; int c_m_j")));
  ASSERT_EQ(out->procs.size(), 3u);
  EXPECT_EQ(out->procs[1]->name, "a_h");
  EXPECT_EQ(out->procs[2]->name, "c_k");
  // The last six declarations are the per-thread comments with renamed globals, then the shared
  // part.
  EXPECT_EQ(lines(out->decls.subspan(out->decls.size() - 6)),
            lines(V("// Thread a global variables.; bool a_g = true; // Thread b global variables.;"
                    "// Thread c global variables.; // Shared Variables.; int s")));
}

// Each thread's own variables are its globals under the thread prefix and
// then its entry locals; copy 0 of each is declared after the shared copies,
// without initial value, only when some thread has one and K >= 1.
TEST(Seq, OwnVariableCopies) {
  // Thread a has no own variables. Thread b has globals g and h and entry locals i and j, and its
  // entry calls f.
  const ConcProgram* p =
      program("bool s = false", {block("a", "", {P("void", "m", "", "", "nop")}),
                                 block("b", "int g = 3; bool h", {P("void", "m", "", "bool i = true; int j", "j := f()"),
                                                                  P("int", "f", "", "", "return 1")})});
  const Program* out = concToSeq3(1, p);
  std::string decls = lines(out->decls);
  std::string want = lines(V("//   Shared variables Instances: SV0, SV1, .. , SV(2*K+1).;"
                             "bool s_1_0 = false; bool s_1_1 = false; bool s_1_2 = false;"
                             "bool s_2_0 = false; bool s_2_1 = false; bool s_2_2 = false;"
                             "//   Thread variables instances: TV0 (own globals and entry locals).;"
                             "int b_g_2_0; bool b_h_2_0; bool b_m_i_2_0; int b_m_j_2_0;"
                             "// Thread a global variables.;"));
  EXPECT_NE(decls.find(want), std::string::npos) << decls;
  // body[15] is thread 2's section, and its first step is the call. In that step, body[1] is the
  // phase-0 save and the last statement is the ret branch.
  const Stmt* step = out->procs[0]->stmts[2]->body[15]->body[0];
  EXPECT_EQ(lines(step->body[1]->body), lines(S("s_2_0 := s; b_g_2_0 := b_g; b_h_2_0 := b_h; b_m_i_2_0 := b_m_i;"
                                                "b_m_j_2_0 := b_m_j")));
  EXPECT_EQ(lines(step->body.back()->body), lines(S("ret := false; phase_p_2 := 0; b_g := b_g_2_0; b_h := b_h_2_0;"
                                                    "b_m_i := b_m_i_2_0; b_m_j := b_m_j_2_0;"
                                                    "if (phase_2 == 1) { s := s_2_1 }")));

  // A thread without own variables yields no thread-copy block, at K = 0 or 1.
  for (std::int64_t k : {0, 1}) {
    const Program* none = concToSeq3(k, program("int x", {block("a", "", {P("void", "m", "", "", "nop")})}));
    for (const Var* d : none->decls) EXPECT_EQ(textForm(d).find("Thread variables"), std::string::npos);
  }
  // At K = 0 no copies appear, even though thread b has own variables.
  const Program* zero = concToSeq3(0, p);
  for (const Var* d : zero->decls) EXPECT_EQ(textForm(d).find("_2_0"), std::string::npos) << textForm(d);
}

TEST(Seq, BadCallsFail) {
  // main calls f, f calls g, and g calls f again.
  const ConcProgram* cycle = program("int x", {block("t1", "", {P("void", "main", "", "", "f()"),
                                                               P("void", "f", "", "", "a := g()"),
                                                               P("void", "g", "", "", "f()")})});
  EXPECT_THROW(concToSeq3(1, cycle), ProgramFailure);
  const ConcProgram* missing =
      program("int x", {block("t1", "", {P("void", "main", "", "", "nop"), P("void", "f", "", "", "a := h()")})});
  EXPECT_THROW(concToSeq3(2, missing), ProgramFailure);
  // K = 0 asks nothing about callees.
  EXPECT_NO_THROW(concToSeq3(0, missing));
}

// Each procedure calls the next twice; without sharing the rewritten bodies
// and the analysis results this takes 2^30 steps.
TEST(Seq, CallChainIsLinear) {
  // Each case runs once with a shared variable and once with none.
  for (const char* shared : {"int x = 0", ""}) {
    std::vector<const Proc*> procs = {P("void", "main", "", "", "f1()")};
    for (int i = 1; i <= 30; ++i) {
      std::string next = "f" + std::to_string(i + 1) + "()";
      // Each fi below 30 calls fi+1 twice; f30 ends the chain with an assignment.
      std::string body = i < 30 ? next + "; " + next : "a := 1";
      procs.push_back(P("void", intern("f" + std::to_string(i)), "", "", intern(body)));
    }
    const Program* out = concToSeq3(2, program(shared, {block("t", "", procs)}));
    // The output holds main plus f1 to f30.
    ASSERT_EQ(out->procs.size(), 31u);
    // Only a prefix is compared: f1's first call, guarded by !(ret), passes retpc 0, which the
    // callee's positive-retpc test leaves without a pc update.
    EXPECT_EQ(lines(out->procs[1]->stmts).substr(0, 60), lines(S("if (!(ret)) { t_f2(0) }")).substr(0, 60));
  }
}

// Numbers derived from K, such as the 2K + 1 copies of a shared variable,
// are exact up to the largest budget; a larger one is refused rather than
// computed with overflowing machine integers.
TEST(Seq, BudgetUpToTheLimit) {
  // With one thread and one shared variable, the 2K + 1 copies follow 13 other declarations,
  // giving 14 + 2K entries. The last copy's index, 2000000, equals 2K.
  Vars decls = seqVars(1, kMaxBudget, V("int x = 0"));
  ASSERT_EQ(decls.size(), 14u + 2 * kMaxBudget);
  EXPECT_EQ(textForm(decls[decls.size() - 2 * kMaxBudget - 1]), textForm(IntDef("x_1_0", 0)));
  EXPECT_EQ(textForm(decls.back()), textForm(IntDef("x_1_2000000", 0)));
  // The catch block compares phase_1 with K itself, printed exactly.
  EXPECT_EQ(lines(mainCatchBlock(kMaxBudget, 1)),
            lines(S("if ((phase_1 <= 1000000) && !(ret)) { phase_p_1 := 0; phase_1 := 0 };"
                    "if ((phase_1 <= 1000000) && ret) { ret := false; phase_p_1 := 0 }")));

  // One above the limit, 2^62 and the int64 maximum are all refused with a failure.
  for (std::int64_t k : {kMaxBudget + 1, std::int64_t{1} << 62, std::numeric_limits<std::int64_t>::max()})
    EXPECT_THROW(concToSeq3(k, workedExample()), ProgramFailure) << k;
}

// A call chain through many procedures: the rewriting of each asks whether
// its callee touches a shared variable, which needs the callee rewritten and
// examined first. Answered callees first, the chain costs no stack; followed
// call by call it would need some 600 bytes of stack per procedure.
TEST(Seq, LongCallChainsKeepTheStackShallow) {
  // main calls f0, each fi calls fi+1, and f100000 returns 1. The output then has kProcs + 2
  // procedures, main included.
  constexpr int kProcs = 100000;
  struct Case {
    const char* what;
    const char* shared;
    const char* link;  // the body of each procedure but the last; %s is the next
  } cases[] = {
      {"assignments", "int x = 0", "a := %s(); b := x"},
      {"returns, nothing shared", "", "return %s()"},
  };
  for (const auto& c : cases) {
    std::vector<const Proc*> procs = {P("void", "main", "", "", "r := f0()"), P("int", "f0", "", "", "a := f1()")};
    for (int i = 1; i < kProcs; ++i) {
      std::string body = c.link;
      // Puts the next procedure's name in place of %s.
      body.replace(body.find("%s"), 2, "f" + std::to_string(i + 1));
      procs.push_back(P("int", intern("f" + std::to_string(i)), "", "", intern(body)));
    }
    procs.push_back(P("int", intern("f" + std::to_string(kProcs)), "", "", "return 1"));
    const ConcProgram* chain = program(c.shared, {block("t", "int r", procs)});
    const Program* out = nullptr;
    // Runs on an 8 MiB stack. A deep recursive walk would need far more.
    runOnLargeStack([&] { out = concToSeq3(1, chain); }, std::size_t{8} << 20);
    ASSERT_NE(out, nullptr) << c.what;
    EXPECT_EQ(out->procs.size(), kProcs + 2u) << c.what;
  }
}

// Deep in a chain of calls the table settles the procedures below callees
// first; a missing callee or a cycle down there is reported all the same.
TEST(Seq, BadCallsDeepInAChain) {
  // f1 to f149 each call the next procedure, and f150 gets the given body.
  auto chain = [](const char* lastBody) {
    std::vector<const Proc*> procs = {P("void", "main", "", "", "f1()")};
    for (int i = 1; i < 150; ++i)
      procs.push_back(P("int", intern("f" + std::to_string(i)), "", "", intern("a := f" + std::to_string(i + 1) + "()")));
    procs.push_back(P("int", "f150", "", "", lastBody));
    return program("int x = 0", {block("t", "", procs)});
  };
  // Returns the failure message, or a marker when nothing is thrown.
  auto failure = [](const ConcProgram* p) -> std::string {
    try {
      concToSeq3(1, p);
    } catch (const ProgramFailure& e) {
      return e.what();
    }
    return "(no failure)";
  };
  // The message names both procedures under their renamed forms.
  EXPECT_EQ(failure(chain("a := missing()")),
            "procedure t_f150 calls t_missing, but no thread has a callable procedure of that name");
  // f150 calling f100 closes a cycle. The message lists it from t_f100 through t_f150 and back to
  // t_f100.
  std::string cycle = "call cycle among procedures: t_f100";
  for (int i = 101; i <= 150; ++i) cycle += " -> t_f" + std::to_string(i);
  EXPECT_EQ(failure(chain("a := f100()")), cycle + " -> t_f100");
}

}  // namespace
}  // namespace quorvel
