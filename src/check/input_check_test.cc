/*
 * Tests checkInput, which takes a context switch budget K, a concurrent program and optionally a
 * default integer width, and returns nullopt when the translation can go ahead or else the text of
 * the first broken requirement. Small builders assemble syntax trees directly: each block's entry
 * procedure is its first procedure, and each program takes its first block's name and declares one
 * shared int x. Most fixtures pair a harmless thread t1 with a faulty t2, so the check has to walk
 * past the first block. The tests pin exact messages, which requirements hold only with K of 1 or
 * more, the order in which requirements win, and bounds tied to the stack.
 */
#include "check/input_check.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/large_stack.h"
#include "seq/seq.h"

namespace quorvel {
namespace {

// The argument list defaults to empty, so call("g") builds a call with no arguments, and call("f",
// {call("g")}) nests one call as the argument of another.
const Expr* call(std::string_view f, std::vector<const Expr*> args = {}) { return Call(f, mkList<Expr>(args)); }
const Expr* var(std::string_view x) { return VarName(x); }
// Builds the statement list used both as a procedure body and as the branches of If, While and
// Atomic.
Stmts body(std::vector<const Stmt*> stmts) { return mkList<Stmt>(stmts); }

// Every procedure gets the return type void and an empty fourth argument, so fixtures differ only
// in name, parameters and statements, even when a procedure such as g returns a value.
const Proc* proc(std::string_view name, std::vector<const Stmt*> stmts, std::vector<const Var*> params = {}) {
  return mkProc("void", name, mkList<Var>(params), {}, body(stmts));
}
// The entry procedure is named after procs.front(), so the first procedure listed is the entry;
// procs must not be empty, since front() on an empty vector is undefined.
const Program* block(std::string_view name, std::vector<const Proc*> procs) {
  return Prog(name, procs.front()->name, {}, mkList<Proc>(procs));
}
// The program takes its name from the first block, so blocks must not be empty either; the shared
// x initialised to 0 is the variable most fixtures assign.
const ConcProgram* program(std::vector<const Program*> blocks) {
  return CProg(blocks.front()->name, mkList<Var>({IntDef("x", 0)}), mkList<Program>(blocks));
}

// A second thread that breaks nothing, so that each fixture shows the check
// looking past the first block.
const Program* fine() { return block("t1", {proc("main", {Assign("x", IntVal(1))})}); }

// Shows what passes at every budget: in the entry, a call as an assignment value with another call
// in its argument, as in f(g()) + 1, call statements, a bare variable statement, and calls inside
// if, while and atomic bodies; in f, a call in an if condition, two calls side by side (g() + g())
// and an operator over a variable in an expression statement. The entry declares VoidDecl() alone,
// which counts as no parameters.
TEST(InputCheckTest, AcceptsWhatTheTranslationHandles) {
  const ConcProgram* p = program({
      fine(),
      block("t2",
            {proc("main",
                  {Assign("r", Binary(Binop::Add, call("f", {call("g")}), IntVal(1))), Exp(call("f", {call("g")})),
                   Exp(var("r")), If(var("c"), body({Exp(call("g"))}), noElse()),
                   While(var("c"), body({Assign("r", call("f"))})), Atomic(body({Assign("x", IntVal(2))}))},
                  {VoidDecl()}),
             proc("f", {If(var("c"), body({Ret(call("g"))}),
                           body({Atomic(body({Assign("x", IntVal(1))})), Exp(Unary(Unop::Not, var("c"))),
                                 Assign("x", Binary(Binop::Add, call("g"), call("g")))}))}),
             proc("g", {Ret(IntVal(0))})}),
  });
  // Runs from no switches up to kMaxBudget itself, which the refusal texts show to be 1000000, so
  // the upper bound is inclusive.
  for (std::int64_t k : {std::int64_t{0}, std::int64_t{1}, std::int64_t{5}, kMaxBudget})
    EXPECT_EQ(checkInput(k, p), std::nullopt) << "K = " << k;
}

// Each case breaks one requirement at the smallest budget where it applies. Cases at K = 0 hold at
// any budget; those at K 1 or 3 apply only with switches. The budget cases show both bounds: -2 is
// below 0, and 1000001, 2^62 (whose double, 2^63, overflows int64) and the int64 maximum are all
// refused with their exact values printed, not a wrapped one. Parameters VoidDecl() plus
// IntDecl("a") count as declared parameters, unlike VoidDecl() alone.
TEST(InputCheckTest, EachRequirementRefusesItsFixture) {
  // One return node serves as the body of the callees f, g and h and as the nested return in the
  // entry, so several trees share it.
  const Stmt* ret = Ret(IntVal(0));
  // what labels a failing case, k is the budget passed, and message is the whole expected text,
  // compared exactly.
  struct Case {
    const char* what;
    std::int64_t k;
    const ConcProgram* program;
    std::string message;
  } cases[] = {
      {"negative budget", -2, program({fine()}), "the context switch budget K is -2; it must be 0 or greater"},
      {"budget above the limit", kMaxBudget + 1, program({fine()}),
       "the context switch budget K is 1000001; it must be 1000000 or less"},
      {"budget whose double overflows", std::int64_t{1} << 62, program({fine()}),
       "the context switch budget K is 4611686018427387904; it must be 1000000 or less"},
      {"largest budget", std::numeric_limits<std::int64_t>::max(), program({fine()}),
       "the context switch budget K is 9223372036854775807; it must be 1000000 or less"},
      {"block names repeat", 1, program({fine(), block("t2", {proc("main", {Nop()})}), fine()}),
       "thread t1: more than one program block is named t1"},
      {"entry name repeats", 0,
       program({fine(), block("t2", {proc("run", {Nop()}), proc("f", {Nop()}), proc("run", {Nop()})})}),
       "thread t2, procedure run: 2 procedures are named run, the name of the entry procedure; there must be exactly "
       "one"},
      {"entry with parameters", 0,
       program({fine(), block("t2", {proc("main", {Nop()}, {VoidDecl(), IntDecl("a")})})}),
       "thread t2, procedure main: the entry procedure declares parameters; it must have none"},
      {"entry with a nested return", 0,
       program({fine(), block("t2", {proc("main", {While(var("c"), body({Atomic(body({ret}))}))})})}),
       "thread t2, procedure main: the entry procedure contains a return statement"},
      {"call in an if condition", 0,
       program({fine(), block("t2", {proc("main", {If(Unary(Unop::Not, call("f")), body({Nop()}), noElse())}),
                                     proc("f", {ret})})}),
       "thread t2, procedure main: the call of f stands in an if condition; the entry procedure may call only in a "
       "call statement or as the value of an assignment"},
      {"call in a nested while condition", 0,
       program({fine(), block("t2", {proc("main", {If(var("c"), body({Nop()}),
                                                      body({While(call("f"), body({Nop()}))}))}),
                                     proc("f", {ret})})}),
       "thread t2, procedure main: the call of f stands in a while condition; the entry procedure may call only in a "
       "call statement or as the value of an assignment"},
      {"call in assume", 0,
       program({fine(), block("t2", {proc("main", {Assume(call("f"))}), proc("f", {ret})})}),
       "thread t2, procedure main: the call of f stands in an assume; the entry procedure may call only in a call "
       "statement or as the value of an assignment"},
      {"call in assert", 0,
       program({fine(), block("t2", {proc("main", {Assert(Binary(Binop::Eq, var("x"), call("f")))}),
                                     proc("f", {ret})})}),
       "thread t2, procedure main: the call of f stands in an assert; the entry procedure may call only in a call "
       "statement or as the value of an assignment"},
      {"call in an atomic block", 0,
       program({fine(), block("t2", {proc("main", {Atomic(body({Exp(call("f"))}))}), proc("f", {ret})})}),
       "thread t2, procedure main: the call of f stands in an atomic block; the entry procedure may call only in a "
       "call statement or as the value of an assignment"},
      {"call under an operator in an expression statement", 0,
       program({fine(), block("t2", {proc("main", {Exp(Unary(Unop::Not, call("f")))}), proc("f", {ret})})}),
       "thread t2, procedure main: the call of f stands in an expression statement that is not itself a call; the "
       "entry procedure may call only in a call statement or as the value of an assignment"},
      {"return inside an atomic block", 0,
       program({fine(), block("t2", {proc("main", {Nop()}),
                                     proc("f", {If(var("c"), body({Atomic(body({If(var("c"), body({ret}),
                                                                                   noElse())}))}),
                                                   noElse())})})}),
       "thread t2, procedure f: a return statement stands inside an atomic block"},
      {"call under an operator in an expression statement elsewhere", 0,
       program({fine(), block("t2", {proc("main", {Nop()}),
                                     proc("f", {While(var("c"), body({Atomic(body({Exp(
                                                    Binary(Binop::Add, IntVal(1), call("g", {call("h")})))}))}))}),
                                     proc("g", {ret}), proc("h", {ret})})}),
       "thread t2, procedure f: the call of g stands in an expression statement that is not itself a call; make the "
       "call a statement of its own or assign its value"},
      {"call of another thread's procedure", 1,
       program({block("t1", {proc("main", {Nop()}), proc("h", {ret})}),
                block("t2", {proc("main", {Nop()}), proc("f", {Assign("x", call("g", {call("h")}))}),
                             proc("g", {ret})})}),
       "thread t2, procedure f: calls h, which is not a procedure of thread t2"},
      {"call of the entry procedure", 1,
       program({fine(), block("t2", {proc("main", {Nop()}), proc("f", {Assume(call("main"))})})}),
       "thread t2, procedure f: calls main, the entry procedure of thread t2"},
      {"direct recursion", 1,
       program({fine(), block("t2", {proc("main", {Nop()}), proc("f", {Exp(call("f"))})})}),
       "thread t2, procedure f: recursive calls are not supported: f -> f"},
      {"recursion through others", 3,
       program({fine(), block("t2", {proc("main", {Exp(call("a"))}), proc("a", {Exp(call("b"))}),
                                     proc("b", {Exp(call("c"))}), proc("c", {If(var("z"), body({Exp(call("b"))}),
                                                                                noElse())})})}),
       "thread t2, procedure b: recursive calls are not supported: b -> c -> b"},
      {"two calls side by side in a nested call statement of the entry", 1,
       program({fine(), block("t2", {proc("main", {If(var("c"), body({Nop()}),
                                                      body({While(var("d"), body({Assign(
                                                          "r", Binary(Binop::Sub, call("f", {call("h")}),
                                                                      Unary(Unop::Not, call("g"))))}))}))}),
                                     proc("f", {ret}), proc("g", {ret}), proc("h", {ret})})}),
       "thread t2, procedure main: the calls of f and g stand side by side in one statement; with K of 1 or more, a "
       "statement of the entry procedure may make only one call outside the arguments of another"},
      {"call in a nested atomic block elsewhere", 1,
       program({fine(), block("t2", {proc("main", {Nop()}), proc("f", {Assign("x", IntVal(1))}),
                                     proc("g", {If(var("c"), body({Atomic(body({While(call("f"), body({Nop()}))}))}),
                                                   noElse())})})}),
       "thread t2, procedure g: the call of f stands in an atomic block; with K of 1 or more, a procedure other than "
       "the entry may not call inside an atomic block"},
  };
  // In the side-by-side case, f(h()) - !g() makes two calls outside the arguments of another (f
  // and g), while h sits inside f's argument, so only f and g are named.
  for (const auto& c : cases) EXPECT_EQ(checkInput(c.k, c.program), c.message) << c.what;
}

// Unlike unknown callees and recursion, a call of the block's own entry is refused at every
// budget, including K = 0, whether the entry calls itself, calls it inside another call's
// argument, or another procedure calls it.
TEST(InputCheckTest, EntryProceduresAreNeverCalledAtAnyBudget) {
  // The translation defines no function for an entry procedure, so a call of
  // one would name nothing in the output.
  struct Case {
    const char* what;
    const ConcProgram* program;
    std::string message;
  } cases[] = {
      {"the entry calls itself", program({fine(), block("t2", {proc("main", {Assign("x", IntVal(1)),
                                                                                   Exp(call("main"))})})}),
       "thread t2, procedure main: calls main, the entry procedure of thread t2"},
      {"the entry's call in the argument of another", program({fine(), block("t2", {proc("main", {Assign(
                                                                                 "r", call("f", {call("main")}))}),
                                                                                 proc("f", {Ret(var("a"))})})}),
       "thread t2, procedure main: calls main, the entry procedure of thread t2"},
      {"another procedure calls the entry", program({fine(), block("t2", {proc("main", {Exp(call("f"))}),
                                                                          proc("f", {Assign("x", call("main"))})})}),
       "thread t2, procedure f: calls main, the entry procedure of thread t2"},
  };
  // Each fixture is checked at K 0, 1 and 2 with the same expected message, which shows the rule
  // does not depend on the budget.
  for (const auto& c : cases)
    for (std::int64_t k : {0, 1, 2}) EXPECT_EQ(checkInput(k, c.program), c.message) << c.what << ", K = " << k;
  // Another thread's entry of the same name is not this block's entry, and
  // with K = 0 other callees are not looked up.
  const ConcProgram* elsewhere = program({block("t1", {proc("main", {Nop()}), proc("f", {Exp(call("run"))})}),
                                          block("t2", {proc("run", {Nop()})})});
  // t1's f calls run, which is the entry only of t2, and at K = 0 an unknown callee is not looked
  // up, so nothing is refused.
  EXPECT_EQ(checkInput(0, elsewhere), std::nullopt);
}

// The width is the optional third argument; widths 1, 8 and the int64 maximum pass, and 0,
// negative values and the int64 minimum are refused with their exact values.
TEST(InputCheckTest, RemoplaWidthBelowOneIsRefusedAfterTheBudget) {
  const ConcProgram* p = program({fine()});
  // Width 1 is the smallest accepted, and no upper bound is applied.
  for (std::int64_t bits : {std::int64_t{1}, std::int64_t{8}, std::numeric_limits<std::int64_t>::max()})
    EXPECT_EQ(checkInput(0, p, bits), std::nullopt) << bits;
  struct Case {
    std::int64_t bits;
    std::string message;
  } cases[] = {
      {0, "the default integer width is 0 bits; it must be 1 or more"},
      {-5, "the default integer width is -5 bits; it must be 1 or more"},
      {std::numeric_limits<std::int64_t>::min(),
       "the default integer width is -9223372036854775808 bits; it must be 1 or more"},
  };
  // Checked at K = 1, a valid budget, so the width is the first thing refused.
  for (const auto& c : cases) EXPECT_EQ(checkInput(1, p, c.bits), c.message) << c.bits;
  // Budget -1 and width 0 are both wrong here, and only the budget is reported, so the budget is
  // checked before the width.
  EXPECT_EQ(checkInput(-1, p, std::int64_t{0}), "the context switch budget K is -1; it must be 0 or greater");
  const ConcProgram* twice = program({fine(), fine()});
  // The two blocks are both named t1 and the width is 0; the width message wins, so the width is
  // checked before repeated block names.
  EXPECT_EQ(checkInput(0, twice, std::int64_t{0}), "the default integer width is 0 bits; it must be 1 or more");
}

TEST(InputCheckTest, CalleesAreLookedUpOnlyWithSwitches) {
  // With K = 0 no procedure is rewritten with context switches, so unknown
  // callees and recursion do not matter.
  const ConcProgram* p =
      program({block("t1", {proc("main", {Nop()}), proc("f", {Exp(call("f")), Exp(call("nowhere"))})})});
  // f calls itself and an unknown procedure, yet at K = 0 nothing is refused.
  EXPECT_EQ(checkInput(0, p), std::nullopt);
  // With a switch both problems count, and the unknown callee is reported rather than the
  // recursion f -> f, which matches unknown callees being checked before recursion.
  EXPECT_EQ(checkInput(1, p), "thread t1, procedure f: calls nowhere, which is not a procedure of thread t1");
}

TEST(InputCheckTest, CallsThatCannotBeSwitchedOutMatterOnlyWithSwitches) {
  // With K = 0 a call runs to its end, so neither two calls in one statement
  // nor a call in an atomic block can leave a call half done.
  const ConcProgram* sideBySide = program({block(
      "t1", {proc("main", {Assign("r", Binary(Binop::Add, call("f"), call("f")))}), proc("f", {Ret(IntVal(1))})})});
  // f() + f() in the entry is two calls side by side, refused only from K = 1 on.
  EXPECT_EQ(checkInput(0, sideBySide), std::nullopt);
  EXPECT_NE(checkInput(1, sideBySide), std::nullopt);
  const ConcProgram* inAtomic =
      program({block("t1", {proc("main", {Nop()}), proc("f", {Atomic(body({Assign("x", call("g"))}))}),
                            proc("g", {Ret(IntVal(1))})})});
  // g is called inside an atomic block of a non-entry procedure, refused only from K = 1 on.
  EXPECT_EQ(checkInput(0, inAtomic), std::nullopt);
  EXPECT_NE(checkInput(1, inAtomic), std::nullopt);
}

// One generated condition compares all shared variables, so with switches
// their number is bounded like the depth of an expression, on the stack in
// use.
TEST(InputCheckTest, SharedVariablesAreBoundedWithSwitches) {
  auto withShared = [](std::size_t n) {
    std::vector<const Var*> shared(n, IntDecl("s"));
    return CProg("t1", mkList<Var>(shared), mkList<Program>({fine()}));
  };
  // kMaxExprDepth is 500000 here, as the expected message shows: most is exactly at the bound and
  // tooMany one above it.
  const ConcProgram* most = withShared(kMaxExprDepth);
  const ConcProgram* tooMany = withShared(kMaxExprDepth + 1);
  // Runs on the large default stack, where the full kMaxExprDepth bound applies.
  runOnLargeStack([&] {
    EXPECT_EQ(checkInput(1, most), std::nullopt);
    // Without switches, the shared-variable count is not bounded at all.
    EXPECT_EQ(checkInput(0, tooMany), std::nullopt);
    EXPECT_EQ(checkInput(2, tooMany),
              "the program declares 500001 shared variables; for K of 1 or more it may declare at most 500000");
  });

  // 8 << 20 bytes is 8 MiB.
  constexpr std::size_t kSmallStack = std::size_t{8} << 20;
  // depthLimitFor gives the bound that fits the smaller stack, and the assertion requires it to be
  // below the full bound, so the second part tests a different number.
  const std::size_t limit = depthLimitFor(kMaxExprDepth, kSmallStack);
  ASSERT_LT(limit, kMaxExprDepth);
  const ConcProgram* mostHere = withShared(limit);
  const ConcProgram* tooManyHere = withShared(limit + 1);
  // Passing kSmallStack runs the check on that stack, and the refusal quotes limit, not
  // kMaxExprDepth, so the bound follows the stack the check runs on.
  runOnLargeStack(
      [&] {
        EXPECT_EQ(checkInput(1, mostHere), std::nullopt);
        EXPECT_EQ(checkInput(1, tooManyHere), "the program declares " + std::to_string(limit + 1) +
                                                  " shared variables; for K of 1 or more it may declare at most " +
                                                  std::to_string(limit));
      },
      kSmallStack);
}

TEST(InputCheckTest, EarlierRequirementsComeFirst) {
  // A return in an entry (checked fifth) is reported before a misplaced call
  // (sixth), even when the call comes first in the source.
  const ConcProgram* p = program(
      {fine(), block("t2", {proc("main", {Assume(call("f")), Ret(IntVal(0))}), proc("f", {Ret(IntVal(0))})})});
  // Assume(call("f")) comes before the return in main, yet the return is what gets reported.
  EXPECT_EQ(checkInput(1, p), "thread t2, procedure main: the entry procedure contains a return statement");

  // A call under an operator (checked at any K) comes before an unknown
  // callee; two calls side by side in an entry statement come after
  // recursion and before a call in an atomic block.
  const Expr* twoCalls = Binary(Binop::Add, call("f"), call("g"));
  // In q, f holds a call in an atomic block, an unknown callee and a call under an operator, in
  // that order, and g calls itself. The operator case is reported even though it is f's last
  // statement.
  const ConcProgram* q = program(
      {block("t1", {proc("main", {Assign("r", twoCalls)}),
                    proc("f", {Atomic(body({Exp(call("g"))})), Exp(call("nowhere")), Exp(Unary(Unop::Not, call("g")))}),
                    proc("g", {Exp(call("g"))})})});
  EXPECT_EQ(checkInput(1, q),
            "thread t1, procedure f: the call of g stands in an expression statement that is not itself a call; make "
            "the call a statement of its own or assign its value");
  // Without the unknown callee and the operator, g's recursion g -> g wins over the side-by-side
  // calls in main, which comes earlier, and over f's call in an atomic block.
  const ConcProgram* r = program({block("t1", {proc("main", {Assign("r", twoCalls)}),
                                               proc("f", {Atomic(body({Exp(call("g"))}))}),
                                               proc("g", {Exp(call("g"))})})});
  EXPECT_EQ(checkInput(1, r), "thread t1, procedure g: recursive calls are not supported: g -> g");
  // With g no longer recursive, the side-by-side calls in main win over the call in an atomic
  // block in f.
  const ConcProgram* u = program({block(
      "t1", {proc("main", {Assign("r", twoCalls)}), proc("f", {Atomic(body({Exp(call("g"))}))}), proc("g", {Nop()})})});
  EXPECT_EQ(checkInput(1, u),
            "thread t1, procedure main: the calls of f and g stand side by side in one statement; with K of 1 or "
            "more, a statement of the entry procedure may make only one call outside the arguments of another");
}

// All checks are made in one walk over the blocks; a violation of an earlier
// requirement still wins over one of a later requirement that the walk meets
// first, in an earlier block or an earlier procedure.
TEST(InputCheckTest, EarlierRequirementsComeFirstAcrossBlocks) {
  const Stmt* ret = Ret(IntVal(0));
  const Proc* g = proc("g", {ret});
  const Expr* twoCalls = Binary(Binop::Add, call("g"), call("g"));
  // Each block breaks exactly one requirement, or none.
  const Program* entryReturn = block("tr", {proc("main", {ret})});
  const Program* entryCall = block("tc", {proc("main", {Assume(call("g"))}), g});
  const Program* returnInAtomic = block("ta", {proc("main", {Nop()}), proc("f", {Atomic(body({ret}))})});
  const Program* underOperator = block("to", {proc("main", {Nop()}), proc("f", {Exp(Unary(Unop::Not, call("g")))}), g});
  const Program* unknownCallee = block("tu", {proc("main", {Nop()}), proc("f", {Exp(call("nowhere"))})});
  const Program* recursion = block("tv", {proc("main", {Nop()}), proc("f", {Exp(call("f"))})});
  const Program* sideBySide = block("ts", {proc("main", {Assign("r", twoCalls)}), g});
  const Program* callInAtomic = block("tx", {proc("main", {Nop()}), proc("f", {Atomic(body({Exp(call("g"))}))}), g});
  // kMaxExprDepth + 1 shared variables go over the bound for any K of 1 or more, on the large
  // stack the tests run on.
  const auto manyShared = [](std::vector<const Program*> blocks) {
    std::vector<const Var*> shared(kMaxExprDepth + 1, IntDecl("s"));
    return CProg("c", mkList<Var>(shared), mkList<Program>(blocks));
  };
  // startsWith holds only a prefix of the expected message. Read together, the cases give this
  // order, earliest first: entry return, misplaced entry call, return in an atomic block, call
  // under an operator, too many shared variables, unknown callee, recursion, calls side by side,
  // call in an atomic block. The last case lists one block for each, in reverse order, and the
  // entry return in the final block still wins.
  struct Case {
    const char* what;
    std::int64_t k;
    const ConcProgram* program;
    std::string startsWith;
  } cases[] = {
      {"entry return after a misplaced entry call", 0, program({entryCall, entryReturn}),
       "thread tr, procedure main: the entry procedure contains a return"},
      {"misplaced entry call after a return in an atomic block", 0, program({returnInAtomic, entryCall}),
       "thread tc, procedure main: the call of g stands in an assume"},
      {"return in an atomic block after a call under an operator", 0, program({underOperator, returnInAtomic}),
       "thread ta, procedure f: a return statement"},
      {"return in an atomic block in a later procedure", 0,
       program({block("t", {proc("main", {Nop()}), proc("f", {Exp(Unary(Unop::Not, call("g")))}),
                            proc("g", {Atomic(body({ret}))})})}),
       "thread t, procedure g: a return statement"},
      {"call under an operator after an unknown callee", 1, program({unknownCallee, underOperator}),
       "thread to, procedure f: the call of g stands in an expression statement"},
      {"call under an operator before too many shared variables", 1, manyShared({fine(), underOperator}),
       "thread to, procedure f: the call of g stands in an expression statement"},
      {"too many shared variables before an unknown callee", 1, manyShared({unknownCallee, fine()}),
       "the program declares 500001 shared variables"},
      {"unknown callee after a recursion", 1, program({recursion, unknownCallee}),
       "thread tu, procedure f: calls nowhere"},
      {"recursion after two calls side by side", 1, program({sideBySide, recursion}),
       "thread tv, procedure f: recursive calls are not supported: f -> f"},
      {"two calls side by side after a call in an atomic block", 1, program({callInAtomic, sideBySide}),
       "thread ts, procedure main: the calls of g and g stand side by side"},
      {"every block reported in its turn", 1,
       program({callInAtomic, sideBySide, recursion, unknownCallee, underOperator, returnInAtomic, entryCall,
                entryReturn}),
       "thread tr, procedure main: the entry procedure contains a return"},
  };
  // Every case must be refused, and only the start of the message is compared.
  for (const auto& c : cases) {
    std::optional<std::string> got = checkInput(c.k, c.program);
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_TRUE(got->starts_with(c.startsWith)) << c.what << ": " << *got;
  }
}

TEST(InputCheckTest, LongCallChainsDoNotExhaustTheStack) {
  // 200000 procedures p0 to p199999, each calling the next, and p199999 calls p0, so the whole set
  // forms one cycle.
  constexpr int kProcs = 200000;
  std::vector<const Proc*> procs{proc("main", {Nop()})};
  std::vector<std::string> names;
  for (int i = 0; i < kProcs; ++i) names.push_back("p" + std::to_string(i));
  for (int i = 0; i < kProcs; ++i)
    procs.push_back(proc(intern(names[i]), {Exp(call(intern(names[(i + 1) % kProcs])))}));
  // Called on the ordinary test stack, not through runOnLargeStack. The dereference expects a
  // message to be returned.
  std::string message = *checkInput(1, program({block("t1", procs)}));
  // The cycle is reported from p0, the first procedure after main, and the chain is printed in
  // full, ending back at p0.
  EXPECT_TRUE(message.starts_with("thread t1, procedure p0: recursive calls are not supported: p0 -> p1 -> "));
  EXPECT_TRUE(message.ends_with("-> p199999 -> p0"));
}

}  // namespace
}  // namespace quorvel
