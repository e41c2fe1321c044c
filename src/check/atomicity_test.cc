/*
 * Tests the atomicity check of concurrent programs: the text form of expressions, the count of
 * shared-name occurrences in them, and the verdicts for statements, procedures, threads and whole
 * programs. The cases expect a statement to pass when shared names occur in it at most once in
 * total, with the assigned name included. Failing statements and expressions add an indented line
 * each, and these lines are joined in program, procedure and statement order. The program check
 * never looks inside atomic blocks.
 */
#include "check/atomicity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

// Short builders for the fixtures below; each forwards to the node constructor that it wraps.
const Expr* V(std::string_view n) { return VarName(n); }
const Expr* bin(Binop op, const Expr* l, const Expr* r) { return Binary(op, l, r); }
Stmts list(std::initializer_list<const Stmt*> ss) { return mkList<Stmt>(ss); }
// Builds a declaration list with one integer declaration per name, in the given order.
Vars ints(std::initializer_list<std::string_view> names) {
  std::vector<const Var*> vs;
  for (auto n : names) vs.push_back(IntDecl(n));
  return mkList<Var>(vs);
}

const Proc* voidProc(std::string_view name, Stmts body) { return mkProc("void", name, {}, {}, body); }

// Operator nodes are always wrapped in parentheses and nothing is padded with blanks, so a
// negative literal after a minus reads "--5". Integer literals are arbitrary-precision, so values
// far beyond 64 bits print unchanged.
TEST(ShowExp, SurfaceFormWithoutBlanks) {
  struct Case {
    const Expr* e;
    std::string want;
  } cases[] = {
      {bin(Binop::And, V("a"), bin(Binop::Le, V("x"), IntVal(3))), "(a&&(x<3))"},
      {Call("f", mkList<Expr>({V("x"), IntVal(-1)})), "f(x,-1)"},
      {Call("g", {}), "g()"},
      {Unary(Unop::Not, V("b")), "(!b)"},
      {Unary(Unop::Not, bin(Binop::Eq, V("a"), BoolVal(true))), "(!(a==True))"},
      {BoolVal(false), "False"},
      {NonDet(), "?"},
      {IntNonDet(), "??"},
      {IntVal(mpz_class("-123456789012345678901234567890")), "-123456789012345678901234567890"},
      {Call("h", mkList<Expr>({Call("k", mkList<Expr>({NonDet()})), bin(Binop::Sub, V("a"), IntVal(-5))})),
       "h(k(?),(a--5))"},
  };
  for (const auto& c : cases) EXPECT_EQ(showExp(c.e), c.want);
  // An empty argument list prints as nothing, and arguments are joined by a bare comma.
  EXPECT_EQ(showExps({}), "");
  EXPECT_EQ(showExps(mkList<Expr>({V("a"), IntVal(2)})), "a,2");
}

TEST(ShowExp, OperatorTexts) {
  const std::pair<Binop, const char*> ops[] = {
      {Binop::And, "&&"}, {Binop::Or, "||"}, {Binop::Le, "<"},   {Binop::Ge, ">"},
      {Binop::Leq, "<="}, {Binop::Geq, ">="}, {Binop::Eq, "=="},  {Binop::Neq, "!="},
      {Binop::Add, "+"},  {Binop::Sub, "-"},  {Binop::Mult, "*"}, {Binop::Div, "/"},
  };
  for (auto [op, text] : ops) EXPECT_EQ(showBinOp(op), text);
  EXPECT_EQ(showUnOp(Unop::Not), "!");
}

// Every occurrence of a shared name counts, with no deduplication, so x+x gives 2.
// Nondeterministic values and constants count 0.
TEST(Counting, EveryOccurrenceOfASharedName) {
  Vars xy = ints({"x", "y"});
  struct Case {
    const Expr* e;
    std::int64_t want;
  } cases[] = {
      {V("x"), 1},
      {V("z"), 0},
      {bin(Binop::Add, V("x"), V("x")), 2},
      {Unary(Unop::Not, V("y")), 1},
      {Call("x", mkList<Expr>({V("y")})), 2},  // a callee bearing a shared name counts
      {Call("f", mkList<Expr>({V("x"), bin(Binop::Mult, V("y"), V("x"))})), 3},
      {bin(Binop::And, NonDet(), bin(Binop::Eq, IntNonDet(), BoolVal(true))), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(getNbReadWriteShrdVar_expr(c.e, xy), c.want) << showExp(c.e);
  EXPECT_EQ(getNbReadWriteShrdVar_exprs({}, xy), 0);
  // q is not declared among x and y, so only two of the three names count.
  EXPECT_EQ(getNbReadWriteShrdVar_exprs(mkList<Expr>({V("x"), V("y"), V("q")}), xy), 2);
  EXPECT_EQ(getNbReadWriteShrdVar_varname("y", xy), 1);
  // Matching is case-sensitive, so "Y" is not "y".
  EXPECT_EQ(getNbReadWriteShrdVar_varname("Y", xy), 0);
}

// Comment and hop entries in the declaration list declare no name.
TEST(Counting, OnlyDeclaredNamesAreShared) {
  Vars decls = mkList<Var>({IntDef("a", 0), BoolDef("b", true), BoolDecl("c"), CommentDecl("x"), HopDecl()});
  EXPECT_TRUE(isDeclIn("a", decls));
  EXPECT_TRUE(isDeclIn("b", decls));
  EXPECT_TRUE(isDeclIn("c", decls));
  EXPECT_FALSE(isDeclIn("x", decls));  // a comment's text is no declared name
  EXPECT_FALSE(isDeclIn("a", {}));
  // x is only a comment's text here, so x = x has no shared occurrence and passes.
  EXPECT_EQ(checkStmtAtomic(Assign("x", V("x")), decls), (Verdict{true, ""}));
}

// The assigned name counts as one occurrence. For example, x = y with x and y shared gives 1+1 =
// 2, which fails, while x = y+1 with only y shared gives 1, which passes.
TEST(StmtCheck, AssignmentsAgainstTheSharedNames) {
  Vars xy = ints({"x", "y"});
  Vars y = ints({"y"});
  struct Case {
    const Stmt* s;
    Vars shared;
    bool ok;
  } cases[] = {
      {Assign("x", V("y")), xy, false},
      {Assign("x", V("x")), xy, false},
      {Assign("x", IntVal(1)), xy, true},
      {Assign("x", bin(Binop::Add, V("y"), IntVal(1))), y, true},
      {Assign("x", bin(Binop::Add, V("y"), V("y"))), y, false},
      {Assign("r", Call("f", mkList<Expr>({V("x")}))), ints({"f", "x"}), false},
      {Assign("x", V("y")), {}, true},
  };
  for (const auto& c : cases) {
    Verdict v = checkStmtAtomic(c.s, c.shared);
    EXPECT_EQ(v.flag, c.ok) << textForm(c.s);
    // A verdict carries a message exactly when it fails.
    EXPECT_EQ(v.message.empty(), c.ok) << textForm(c.s);
  }
  // For x = x+y the total is 1+1+1 = 3; the message is indented by four blanks and shows the
  // statement in its text form.
  EXPECT_EQ(checkStmtAtomic(Assign("x", bin(Binop::Add, V("x"), V("y"))), xy),
            (Verdict{false, "    Statement x = (x+y) is not atomic :("}));
}

// Statements other than assignments are judged by their one expression and reported as an
// "Expression". Statements without an expression always pass.
TEST(StmtCheck, ExpressionsOfOtherStatements) {
  Vars xy = ints({"x", "y"});
  const Expr* both = bin(Binop::Le, V("x"), V("y"));
  const std::string msg = "    Expression (x<y) is not atomic :(";
  for (const Stmt* s : {Ret(both), Assume(both), Assert(both), Exp(both)}) {
    EXPECT_EQ(checkStmtAtomic(s, xy), (Verdict{false, msg})) << textForm(s);
  }
  EXPECT_EQ(checkExprAtomic(both, xy), (Verdict{false, msg}));
  EXPECT_EQ(checkExprAtomic(V("x"), xy), (Verdict{true, ""}));
  for (const Stmt* s : {Nop(), CommentStmt("x y"), HopStmt(), GotoErrStmt()}) {
    EXPECT_EQ(checkStmtAtomic(s, xy), (Verdict{true, ""})) << textForm(s);
  }
}

// The body is not visited at all, even though its assignment alone would fail.
TEST(StmtCheck, AtomicBlocksAreNotInspected) {
  Vars xy = ints({"x", "y"});
  const Stmt* block = Atomic(list({Assign("x", V("y")), Assert(bin(Binop::Eq, V("x"), V("y")))}));
  EXPECT_EQ(checkStmtAtomic(block, xy), (Verdict{true, ""}));
}

// The order of messages is condition, then body, then else list, with a while condition before its
// body. In the else list, a = x+x fails because x occurs twice even though a is not shared.
TEST(StmtCheck, NestedStatementsInProgramOrder) {
  Vars xy = ints({"x", "y"});
  const Stmt* s = If(bin(Binop::Eq, V("x"), V("y")),
                     list({Assign("x", V("y")), While(bin(Binop::Ge, V("y"), V("x")), list({Assign("y", V("x"))}))}),
                     list({Assign("a", bin(Binop::Add, V("x"), V("x")))}));
  EXPECT_EQ(checkStmtAtomic(s, xy).message,
            "    Expression (x==y) is not atomic :(\n"
            "    Statement x = y is not atomic :(\n"
            "    Expression (y>x) is not atomic :(\n"
            "    Statement y = x is not atomic :(\n"
            "    Statement a = (x+x) is not atomic :(");
  // An if without else contributes nothing for its else list [Nop].
  const Stmt* noElseIf = If(V("x"), list({Assign("z", IntVal(1))}), noElse());
  EXPECT_EQ(checkStmtAtomic(noElseIf, xy), (Verdict{true, ""}));
}

// In t1, r = x passes because r is local and x occurs once. The inc procedure fails on its return
// expression.
TEST(ProgramCheck, MessagesFollowProgramsProceduresAndStatements) {
  Vars shared = mkList<Var>({IntDef("x", 0), IntDecl("y")});
  const Program* t1 =
      Prog("t1", "main", ints({"r"}),
           mkList<Proc>({voidProc("main", list({Assign("x", V("y")), Assign("r", V("x")), Assign("y", V("y"))})),
                         mkProc("int", "inc", ints({"a"}), ints({"l"}), list({Ret(bin(Binop::Add, V("x"), V("y")))}))}));
  const Program* t2 = Prog("t2", "main", {}, mkList<Proc>({voidProc("main", list({Assign("x", IntVal(0))}))}));
  const Program* t3 = Prog("t3", "main", {}, mkList<Proc>({voidProc("main", list({Exp(Call("f", mkList<Expr>({V("x"), V("x")})))}))}));
  const ConcProgram* prog = CProg("t1", shared, mkList<Program>({t1, t2, t3}));

  Verdict v = checkAtomicity(prog);
  EXPECT_FALSE(v.flag);
  EXPECT_EQ(v.message,
            "    Statement x = y is not atomic :(\n"
            "    Statement y = y is not atomic :(\n"
            "    Expression (x+y) is not atomic :(\n"
            "    Expression f(x,x) is not atomic :(");

  // A thread whose only write is a constant to one shared name passes, and an empty thread list
  // passes.
  EXPECT_EQ(checkAtomicityProg(t2, shared), (Verdict{true, ""}));
  EXPECT_EQ(checkAtomicityProgs({}, shared), (Verdict{true, ""}));
  EXPECT_EQ(checkAtomicityProcs(t1->procs, shared).message,
            "    Statement x = y is not atomic :(\n"
            "    Statement y = y is not atomic :(\n"
            "    Expression (x+y) is not atomic :(");
  EXPECT_EQ(checkAtomicityProc(t1->procs[1], shared).message, "    Expression (x+y) is not atomic :(");
  EXPECT_EQ(checkStmtsAtomic({}, shared), (Verdict{true, ""}));

  // Without shared declarations everything passes.
  EXPECT_EQ(checkAtomicity(CProg("t1", {}, mkList<Program>({t1, t3}))), (Verdict{true, ""}));
}

// Parameters and locals do not shadow shared names; any occurrence of the name counts.
TEST(ProgramCheck, LocalsNamedLikeSharedVariablesCountAsShared) {
  Vars shared = ints({"x"});
  const Proc* p = mkProc("void", "f", ints({"x"}), ints({"x"}), list({Assign("x", V("x"))}));
  EXPECT_EQ(checkAtomicityProc(p, shared), (Verdict{false, "    Statement x = x is not atomic :("}));
}

// Flags are combined with logical and. Messages are joined by a newline only when both are
// non-empty, so an empty side adds no blank line.
TEST(CombCheck, JoinsFlagsAndMessages) {
  struct Case {
    Verdict a, b, want;
  } cases[] = {
      {{true, ""}, {true, ""}, {true, ""}},
      {{false, "a"}, {true, ""}, {false, "a"}},
      {{true, ""}, {false, "b"}, {false, "b"}},
      {{false, "a"}, {false, "b\nc"}, {false, "a\nb\nc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(combCheck(c.a, c.b), c.want);
}

TEST(ProgramCheck, LongBodiesStayCheap) {
  // Re-joining messages at every list element would copy gigabytes here.
  constexpr int n = 200000;
  std::vector<const Stmt*> body(n, Assign("x", V("x")));
  Verdict v = checkStmtsAtomic(mkList<Stmt>(body), ints({"x"}));
  EXPECT_FALSE(v.flag);
  const std::string line = "    Statement x = x is not atomic :(";
  // There is no trailing newline: 200000 lines need 199999 separators.
  EXPECT_EQ(v.message.size(), n * line.size() + (n - 1));
  EXPECT_EQ(v.message.substr(0, line.size() + 1), line + "\n");
}

}  // namespace
}  // namespace quorvel
