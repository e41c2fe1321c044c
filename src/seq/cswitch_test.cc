#include "seq/cswitch.h"

#include <gtest/gtest.h>

#include "seq/info.h"
#include "seq/test_terms.h"

namespace quorvel {
namespace {

using terms::E;
using terms::lines;
using terms::P;
using terms::S;
using terms::S1;

// The generated blocks of thread 1 for K = 1 and the one shared variable x.
const char* kCs =
    "// Begin CS-block; if (!(ret) && ?) {"
    " if ((phase_p_1 == phase_1) && (phase_1 < 1)) { if (phase_1 == 0) { x_1_1 := x }; phase_1 := (phase_1 + 1); ret := true };"
    " if ((phase_p_1 < phase_1) && !(ret)) { if ((phase_p_1 == 0) && (x == x_1_1)) { phase_p_1 := 1; x := x_1_2 } } };"
    " // End CS-block";
const char* kEnd =
    "hop; // Update the program counter value.;"
    " if (!(ret) && (retpc > 0)) { if (phase_p_1 == phase_1) { pc_1 := retpc } else { assume(false) } }";
const char* kEndK0 = "hop; // Update the program counter value.; if (retpc > 0) { pc_1 := retpc }";

// Expands @CS, @END and @END0 in an expected body.
std::string expand(std::string text) {
  for (auto [mark, with] : {std::pair{"@CS", kCs}, std::pair{"@END0", kEndK0}, std::pair{"@END", kEnd}}) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, std::strlen(mark), with);
  }
  return text;
}

// The first procedure rewritten as the sequential program holds it; the
// others are there to be called.
std::string rewritten(std::int64_t k, Names shared, std::vector<const Proc*> procs) {
  ThreadProcs sources;
  for (const Proc* p : procs) sources.push_back({1, p});
  const ProgInfo info(1, k, std::move(shared), std::move(sources));
  return lines(info.procedure(0)->stmts);
}

const Proc* proc(const char* body, const char* name = "t1_f") { return P("int", name, "int retpc", "", body); }

TEST(CSwitch, WorkedExampleK2) {
  std::string got = rewritten(2, Names{"x", "y"}, {proc("x := (x + 1); y := t1_g(x); return y")});
  std::string cs =
      "// Begin CS-block; if (!(ret) && ?) {"
      " if ((phase_p_1 == phase_1) && (phase_1 < 2)) { if (phase_1 == 0) { x_1_1 := x; y_1_1 := y };"
      "   if (phase_1 == 1) { x_1_3 := x; y_1_3 := y }; phase_1 := (phase_1 + 1); ret := true };"
      " if ((phase_p_1 < phase_1) && !(ret)) {"
      "   if ((phase_p_1 == 1) && ((y == y_1_3) && (x == x_1_3))) { phase_p_1 := 2; x := x_1_4; y := y_1_4 };"
      "   if ((phase_p_1 == 0) && ((y == y_1_1) && (x == x_1_1))) { phase_p_1 := 1; x := x_1_2; y := y_1_2 } } };"
      " // End CS-block;";
  EXPECT_EQ(got, lines(S(cs + "if (!(ret)) { x := (x + 1) };" + cs + "if (!(ret)) { y := t1_g(x, 0) };" + cs +
                         "hop; // Update the program counter value.;"
                         "if (!(ret) && (retpc > 0)) { if (phase_p_1 == phase_1) { pc_1 := retpc } else { assume(false) } };"
                         "return y")));
}

TEST(CSwitch, WorkedExampleK0) {
  std::string got = rewritten(0, Names{"x", "y"}, {proc("x := (x + 1); y := t1_g(x); return y")});
  EXPECT_EQ(got, lines(S("x := (x + 1); y := t1_g(x, 0); hop; // Update the program counter value.;"
                         "if (retpc > 0) { pc_1 := retpc }; return y")));
}

TEST(CSwitch, Walk) {
  struct Case {
    std::int64_t k;
    const char* body;
    const char* want;
  } cases[] = {
      // Every touching statement gets a block, the first of a body included:
      // the call step may have read shared variables already.
      {1, "a := x; b := 1; x := b",
       "@CS; if (!(ret)) { a := x }; if (!(ret)) { b := 1 }; @CS; if (!(ret)) { x := b }; @END"},
      {1, "if ((x > 0)) { a := x } else { b := x }; y := x",
       "@CS; if (!(ret)) { if ((x > 0)) { @CS; if (!(ret)) { a := x } } else { @CS; if (!(ret)) { b := x } } };"
       "@CS; if (!(ret)) { y := x }; @END"},
      // Neither an if whose condition does not touch nor the end of a loop
      // round takes the switch point away from what follows.
      {1, "if (c) { a := x; b := x }; y := x",
       "if (!(ret)) { if (c) { @CS; if (!(ret)) { a := x }; @CS; if (!(ret)) { b := x } } }; @CS; if (!(ret)) { y := x };"
       " @END"},
      {1, "while ((i < 3)) { x := i; i := (i + 1) }",
       "if (!(ret)) { while (!(ret) && (i < 3)) { @CS; if (!(ret)) { x := i }; if (!(ret)) { i := (i + 1) } } }; @END"},
      {1, "a := x; if ((x > 0)) { nop }",
       "@CS; if (!(ret)) { a := x }; @CS; if (!(ret)) { if ((x > 0)) { if (!(ret)) { nop } } }; @END"},
      {1, "return a; a := 1", "@CS; @END; return a; @END"},
      {1, "if (c) { return 1 }; a := 2; return a",
       "if (!(ret)) { if (c) { @CS; @END; return 1 } }; if (!(ret)) { a := 2 }; @CS; @END; return a"},
      // An else of exactly [nop] is left alone.
      {1, "if (c) { nop } else { nop }", "if (!(ret)) { if (c) { if (!(ret)) { nop } } }; @END"},
      {1, "atomic { a := x; b := x }; c := x",
       "@CS; if (!(ret)) { atomic { a := x; b := x } }; @CS; if (!(ret)) { c := x }; @END"},
      {1, "f(g(x))", "@CS; if (!(ret)) { f(g(x, 0), 0) }; @END"},
      // Only a test that makes a call passes on a switch-out.
      {1, "assert((x > 0)); assume(b)", "@CS; if (!(ret)) { assert((x > 0)) }; if (!(ret)) { assume(b) }; @END"},
      // After a switch-out the loop must stop, or it spins on a condition
      // that only its (now idle) body changes.
      {1, "while ((i < 3)) { i := (i + 1) }",
       "if (!(ret)) { while (!(ret) && (i < 3)) { if (!(ret)) { i := (i + 1) } } }; @END"},
      // The block before a loop comes from its condition alone.
      {1, "a := x; while ((x > 0)) { x := (x - 1) }",
       "@CS; if (!(ret)) { a := x }; @CS; if (!(ret)) { while (!(ret) && (x > 0)) { @CS; if (!(ret)) { x := (x - 1) } } };"
       " @END"},
      {0, "a := x; if (c) { return 1 } else { nop; b := x }; while (d) { return f(2) }; x := 1",
       "a := x; if (c) { @END0; return 1 } else { nop; b := x }; while (d) { @END0; return f(2, 0) }; x := 1; @END0"},
      {0, "return a; a := 1", "@END0; return a; @END0"},
      {0, "return a", "@END0; return a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rewritten(c.k, Names{"x"}, {proc(c.body)}), lines(S(expand(c.want)))) << c.body;
}

TEST(CSwitch, NoSharedVariables) {
  std::string got = rewritten(2, Names{}, {proc("a := 1; return a")});
  EXPECT_EQ(got, lines(S("if (!(ret)) { a := 1 }; // Begin CS-block; if (!(ret) && ?) {"
                         " if ((phase_p_1 == phase_1) && (phase_1 < 2)) { if (phase_1 == 0) { }; if (phase_1 == 1) { };"
                         "   phase_1 := (phase_1 + 1); ret := true };"
                         " if ((phase_p_1 < phase_1) && !(ret)) { if ((phase_p_1 == 1) && true) { phase_p_1 := 2 };"
                         "   if ((phase_p_1 == 0) && true) { phase_p_1 := 1 } } }; // End CS-block;"
                         "hop; // Update the program counter value.;"
                         "if (!(ret) && (retpc > 0)) { if (phase_p_1 == phase_1) { pc_1 := retpc } else { assume(false) } };"
                         "return a")));
}

TEST(CSwitch, CalleesCountInRewrittenForm) {
  // g uses no shared variable, but its return gets a context-switch block,
  // which reads every shared variable: a call of g touches.
  const Proc* g = proc("return 1", "t1_g");
  EXPECT_EQ(rewritten(1, Names{"x"}, {proc("a := t1_g(); b := t1_g()"), g}),
            lines(S(expand("@CS; if (!(ret)) { a := t1_g(0) }; @CS; if (!(ret)) { b := t1_g(0) }; @END"))));
  // Without shared variables nothing touches.
  EXPECT_EQ(rewritten(1, Names{}, {proc("a := t1_g(); b := t1_g()"), g}),
            lines(S(expand("if (!(ret)) { a := t1_g(0) }; if (!(ret)) { b := t1_g(0) }; @END"))));
}

// A call in a return, an assumption or an assertion may switch out; its
// value then means nothing and must neither be returned after the program
// counter moved nor be judged.
TEST(CSwitch, CallsWhoseValueMayBeAbandoned) {
  const Proc* g = proc("return 1", "t1_g");
  struct Case {
    std::int64_t k;
    const char* body;
    const char* want;
  } cases[] = {
      {1, "return (t1_g() + 1)", "@CS; if (!(ret)) { retval := (t1_g(0) + 1) }; @END; return retval"},
      {1, "if (c) { return !(t1_h(t1_g())) }; return 2",
       "if (!(ret)) { if (c) { @CS; if (!(ret)) { retval := !(t1_h(t1_g(0), 0)) }; @END; return retval } };"
       "@CS; @END; return 2"},
      {1, "assert((t1_g() > 0)); assume(!(t1_g()))",
       "@CS; if (!(ret)) { assert(((t1_g(0) > 0) || ret)) }; @CS; if (!(ret)) { assume((!(t1_g(0)) || ret)) }; @END"},
      {1, "while (c) { assert(t1_h(t1_g())) }",
       "if (!(ret)) { while (!(ret) && c) { @CS; if (!(ret)) { assert((t1_h(t1_g(0), 0) || ret)) } } }; @END"},
      {0, "assert((t1_g() > 0)); return t1_g()", "assert((t1_g(0) > 0)); @END0; return t1_g(0)"},
  };
  const Proc* h = proc("return 2", "t1_h");
  for (const auto& c : cases)
    EXPECT_EQ(rewritten(c.k, Names{"x"}, {proc(c.body), g, h}), lines(S(expand(c.want)))) << c.body;
}

// The local that carries such a return's value is added once, typed like
// the procedure, and only where a return needs it.
TEST(CSwitch, ReturnValueLocal) {
  auto locals = [](std::int64_t k, const Proc* p) {
    const ProgInfo info(1, k, Names{"x"}, {{1, p}, {1, proc("return 1", "t1_g")}});
    return textForm(info.procedure(0)->locals);
  };
  const char* twoReturns = "if (c) { return t1_g() }; return (t1_g() > 0)";
  EXPECT_EQ(locals(1, P("bool", "t1_f", "int retpc", "int t1_f_a", twoReturns)),
            textForm(terms::V("int t1_f_a; bool retval")));
  EXPECT_EQ(locals(1, P("int", "t1_f", "int retpc", "bool t1_f_b = true", twoReturns)),
            textForm(terms::V("bool t1_f_b = true; int retval")));
  EXPECT_EQ(locals(1, P("void", "t1_f", "int retpc", "", "t1_g(); return 0")), textForm(Vars{}));
  // A return after a return is never reached and needs nothing.
  EXPECT_EQ(locals(1, P("void", "t1_f", "int retpc", "", "return 0; return t1_g()")), textForm(Vars{}));
  EXPECT_EQ(locals(0, P("int", "t1_f", "int retpc", "", twoReturns)), textForm(Vars{}));
}

TEST(CSwitch, BlocksAreSharedPerThread) {
  const ProgInfo info(2, 1, Names{"x"}, {});
  EXPECT_EQ(csBlock(1, info).data(), csBlock(1, info).data());
  EXPECT_EQ(lines(csBlock(1, info)), lines(S(kCs)));
  const Stmts once = csBlock(2, info);
  Stmts body = transformProcStmts(2, info, info.sharedVars(), true, S("x := 1; return x"));
  ASSERT_EQ(body.size(), 3u + 1u + 3u + 3u + 1u);
  EXPECT_EQ(body[1], once[1]);
  EXPECT_EQ(body[5], once[1]);
}

TEST(CSwitch, Pieces) {
  EXPECT_EQ(textForm(compShared(1, 3, Names{})), textForm(E("true")));
  EXPECT_EQ(textForm(compShared(1, 3, Names{"x"})), textForm(E("(x == x_1_3)")));
  EXPECT_EQ(textForm(compShared(2, 1, Names{"x", "y"})), textForm(E("((y == y_2_1) && (x == x_2_1))")));
  EXPECT_EQ(textForm(compShared(1, 1, Names{"u", "v", "w"})),
            textForm(E("((v == v_1_1) && ((w == w_1_1) && (u == u_1_1)))")));
  EXPECT_EQ(textForm(compEq("x", 3, 5)), textForm(E("(x == x_3_5)")));
  EXPECT_EQ(textForm(compTwoShared(1, 2, "x", E("b"))), textForm(E("((x == x_1_2) && b)")));
  EXPECT_EQ(textForm(ifNotRet(S1("nop"))), textForm(S1("if (!(ret)) { nop }")));
  EXPECT_EQ(lines(endOfFunctionBlock(1)), lines(S(kEnd)));
  EXPECT_EQ(lines(endOfFunctionBlockK0(1)), lines(S(kEndK0)));

  EXPECT_EQ(textForm(addRetPcStmt(7, S1("if (f(g())) { atomic { return h() } } else { assert(!(k(1))) }"))),
            textForm(S1("if (f(g(7), 7)) { atomic { return h(7) } } else { assert(!(k(1, 7))) }")));
  EXPECT_EQ(textForm(addRetPcExpr(0, E("(a + b)"))), textForm(E("(a + b)")));
  const Proc* p = proc("while (f()) { x := g() }; assume(h())");
  EXPECT_EQ(lines(addRetPcProc(0, p)->stmts), lines(S("while (f(0)) { x := g(0) }; assume(h(0))")));

  EXPECT_TRUE(isRetStmt(S1("return 1")));
  EXPECT_FALSE(isRetStmt(S1("nop")));
  EXPECT_EQ(textForm(findRetExpr(S("nop; if (c) { return 1 }; return 2; return 3"))), textForm(E("2")));
  EXPECT_EQ(findRetExpr(S("if (c) { return 1 }")), nullptr);
  EXPECT_EQ(textForm(returnExpr(proc("x := 1; return x"))), textForm(E("x")));
}

}  // namespace
}  // namespace quorvel
