#include "seq/analysis.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "seq/info.h"
#include "seq/test_terms.h"

namespace quorvel {
namespace {

using terms::E;
using terms::P;
using terms::S1;

const Proc* proc(const char* name, const char* body) { return P("void", name, "int retpc", "", body); }

// t1_touch reads x, t1_clean touches nothing, t1_ret touches nothing but
// returns, so its rewritten body holds a context-switch block.
ThreadProcs library() {
  return {{1, proc("t1_touch", "a := x")}, {1, proc("t1_clean", "a := 1")}, {1, proc("t1_ret", "return 1")}};
}

TEST(Analysis, Table) {
  const ProgInfo info(1, 1, Names{"x"}, library());
  const Names& names = info.sharedVars();
  struct Case {
    const char* stmt;
    bool touches;
  } cases[] = {
      {"a := 1", false},
      {"x := 1", true},
      {"a := (1 + !(x))", true},
      {"a := t1_touch()", true},
      {"a := t1_clean()", false},
      {"a := t1_ret()", true},
      {"a := t1_clean(t1_touch())", true},
      {"a := t1_clean(0)", false},
      {"if (c) { a := 1 } else { x := 2 }", true},
      {"if (c) { a := 1 }", false},
      {"while (c) { a := x }", true},
      {"while (x) { nop }", true},
      {"assume(t1_touch())", true},
      {"assert(y)", false},
      {"return x", true},
      {"t1_clean()", false},
      {"atomic { a := 1; b := x }", true},
      {"nop", false},
  };
  for (const auto& c : cases) EXPECT_EQ(stmtTouchesShared(names, info, S1(c.stmt)), c.touches) << c.stmt;
  EXPECT_TRUE(exprTouchesShared(names, info, E("(1 < x)")));
  EXPECT_FALSE(exprTouchesShared(names, info, E("(?? < ?)")));
  EXPECT_TRUE(procTouchesShared(names, info, proc("t1_p", "a := 1; b := x")));
  EXPECT_FALSE(procTouchesShared(names, info, proc("t1_p", "a := 1")));
}

TEST(Analysis, OrderDecidesWhatIsLookedUp) {
  const ProgInfo info(1, 1, Names{"x"}, library());
  const Names& names = info.sharedVars();
  // An assignment to a shared variable touches before its value is looked at.
  EXPECT_TRUE(stmtTouchesShared(names, info, S1("x := t1_missing()")));
  // The arguments come before the callee.
  EXPECT_TRUE(exprTouchesShared(names, info, E("t1_missing(t1_touch())")));
  // A call whose name is one of the names touches at once.
  EXPECT_TRUE(exprTouchesShared(Names{"t1_missing"}, info, E("t1_missing()")));
  EXPECT_THROW(exprTouchesShared(names, info, E("t1_missing(t1_clean())")), ProgramFailure);
}

TEST(Analysis, WithoutSharedVariablesCalleesAreStillLookedUp) {
  const ProgInfo info(1, 1, Names{}, library());
  EXPECT_FALSE(stmtTouchesShared(info.sharedVars(), info, S1("a := t1_ret()")));
  EXPECT_THROW(stmtTouchesShared(info.sharedVars(), info, S1("a := t1_missing()")), ProgramFailure);
}

TEST(Analysis, FirstProcedureOfANameCounts) {
  const ProgInfo first(2, 1, Names{"x"}, {{1, proc("t_f", "a := 1")}, {2, proc("t_f", "a := x")}});
  EXPECT_FALSE(exprTouchesShared(first.sharedVars(), first, E("t_f()")));
  const ProgInfo second(2, 1, Names{"x"}, {{1, proc("t_f", "a := x")}, {2, proc("t_f", "a := 1")}});
  EXPECT_TRUE(exprTouchesShared(second.sharedVars(), second, E("t_f()")));
}

std::string failure(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProgramFailure& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(Analysis, MissingCalleeNamesCallerAndCallee) {
  const ProgInfo info(1, 1, Names{"x"}, {{1, proc("t1_f", "a := t1_h()")}});
  EXPECT_EQ(failure([&] { info.procedures(); }),
            "procedure t1_f calls t1_h, but no thread has a callable procedure of that name");
}

TEST(Analysis, CallCyclesAreReported) {
  struct Case {
    ThreadProcs procs;
    const char* message;
  } cases[] = {
      {{{1, proc("t1_f", "a := t1_f()")}}, "call cycle among procedures: t1_f -> t1_f"},
      {{{1, proc("t1_f", "a := t1_g()")}, {1, proc("t1_g", "b := t1_h()")}, {1, proc("t1_h", "t1_f()")}},
       "call cycle among procedures: t1_f -> t1_g -> t1_h -> t1_f"},
      // The calls stand in returns, which the rewriting itself never asks
      // about; the cycle shows when a caller asks whether they touch.
      {{{1, proc("t1_m", "a := t1_f()")}, {1, proc("t1_f", "return t1_g()")}, {1, proc("t1_g", "return t1_f()")}},
       "call cycle among procedures: t1_f -> t1_g -> t1_f"},
  };
  for (const auto& c : cases) {
    const ProgInfo info(1, 1, Names{}, c.procs);
    EXPECT_EQ(failure([&] { info.procedures(); }), c.message);
    // Asking again reports the same, instead of a stale half-done state.
    EXPECT_EQ(failure([&] { info.procedures(); }), c.message);
  }
}

// The analysis of f's call needs g rewritten first; the result keeps the
// source order and hands out the one rewritten body to every asker.
TEST(Analysis, RewrittenBodiesAreMadeOnceAndShared) {
  const ProgInfo info(1, 1, Names{"x"}, {{1, proc("t1_f", "a := t1_g()")}, {1, proc("t1_g", "b := x")}});
  const Proc* g = info.procedure(1);
  EXPECT_TRUE(exprTouchesShared(info.sharedVars(), info, E("t1_g()")));
  Procs all = info.procedures();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->name, "t1_f");
  EXPECT_EQ(all[1], g);
  EXPECT_EQ(info.procedure(0), all[0]);
}

}  // namespace
}  // namespace quorvel
