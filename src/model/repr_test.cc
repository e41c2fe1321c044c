/*
 * Tests of the model: the printed text form of expressions, statements, declarations and programs,
 * integers kept in the arena, shared constants and helpers, arena scopes, the depth and bool-draw
 * facts stored on expressions, and the Writer. Each test builds nodes through the constructor
 * functions and checks them against textForm output or pointer identity. The ArenaScope tests rely
 * on heavy allocation inside a later scope to overwrite any node that was wrongly placed in an
 * earlier, closed scope.
 */
#include "model/repr.h"

#include <gtest/gtest.h>

#include "base/writer.h"

namespace quorvel {
namespace {

// Strings print in double quotes, negative numbers in parentheses, lists in brackets with bare
// commas, and Proc and CProg as tuples. The parts of an application are wrapped in parentheses
// when they are themselves applications.
TEST(TextForm, WorkedExamples) {
  const Var* voidParam = VoidDecl();
  struct Case {
    std::string got, want;
  } cases[] = {
      {textForm(VarName("x")), R"(VarName "x")"},
      {textForm(IntVal(-5)), "IntVal (-5)"},
      {textForm(Unary(Unop::Not, BoolVal(true))), "Unary Not (BoolVal True)"},
      {textForm(Binary(Binop::Add, VarName("a"), IntVal(1))), R"(Binary Add (VarName "a") (IntVal 1))"},
      {textForm(Call("f", {})), R"(Call "f" [])"},
      {textForm(Assign("x", IntVal(-1))), R"("x" := IntVal (-1))"},
      {textForm(If(VarName("c"), noElse(), noElse())), R"(If (VarName "c") [Nop] [Nop])"},
      {textForm(IntDef("x", 0)), R"(IntDef "x" 0)"},
      {textForm(mkProc("void", "main", mkList<Var>({voidParam}), {}, mkList<Stmt>({Nop()}))),
       R"(Proc ("void","main",[VoidDecl],[],[Nop]))"},
      {textForm(CProg("t1", mkList<Var>({IntDef("x", 0)}), {})), R"(CProg ("t1",[IntDef "x" 0],[]))"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Values are kept in the arena, read-only: they must read back exactly,
// whatever their sign and size, after the value they were made from is gone.
TEST(Model, InternedIntegersReadBack) {
  // Values of both signs and of growing magnitude, so both small and many-limb integers are
  // covered.
  const char* values[] = {"0", "1", "-1", "4095", "4096", "-9223372036854775808", "18446744073709551616",
                          "-340282366920938463463374607431768211457"};
  for (const char* text : values) {
    // The source value lives only inside the inner block. `kept` must therefore point at the
    // arena's own copy, not at `value`.
    const mpz_class* kept = nullptr;
    {
      mpz_class value(text);
      kept = internInt(value);
    }
    EXPECT_EQ(kept->get_str(), text);
    // Arithmetic on the kept value checks that it is a working integer, not only that its string
    // matches.
    EXPECT_EQ(*kept + 1 - 1, mpz_class(text));
    EXPECT_EQ(textForm(IntVal(*kept)), textForm(IntVal(mpz_class(text))));
  }
}

TEST(TextForm, PrecedenceAndEscapes) {
  EXPECT_EQ(textForm(Binary(Binop::And, Binary(Binop::Le, VarName("a"), VarName("b")), BoolVal(false))),
            R"(Binary And (Binary Le (VarName "a") (VarName "b")) (BoolVal False))");
  // Precedence 11 wraps any constructor application in parentheses. A bare constructor such as Nop
  // stays unwrapped.
  EXPECT_EQ(textForm(VarName("x"), 11), R"((VarName "x"))");
  EXPECT_EQ(textForm(Nop(), 11), "Nop");
  EXPECT_EQ(textForm(IntVal(0)), "IntVal 0");
  EXPECT_EQ(textForm(IntDef("n", -3)), R"(IntDef "n" (-3))");
  // An assignment is wrapped at precedence 10, while at the default precedence it prints bare, as
  // in WorkedExamples.
  EXPECT_EQ(textForm(Assign("x", IntVal(1)), 10), R"(("x" := IntVal 1))");
  // The quote, the backslash, the newline and the tab are escaped in the printed string.
  EXPECT_EQ(textForm(CommentStmt("say \"hi\"\\\n\t")), R"(CommentStmt "say \"hi\"\\\n\t")");
  EXPECT_EQ(textForm(Stmts{}), "[]");
  EXPECT_EQ(textForm(mkList<Expr>({NonDet(), IntNonDet()})), "[NonDet,IntNonDet]");
  EXPECT_EQ(textForm(Binop::Neq), "Neq");
  EXPECT_EQ(textForm(mkProc("int", "f", {}, {}, {}), 11), R"((Proc ("int","f",[],[],[])))");
}

TEST(Model, SharedConstantsAndHelpers) {
  // Nop() gives the same node on each call.
  EXPECT_EQ(Nop(), Nop());
  EXPECT_TRUE(isNoElse(noElse()));
  EXPECT_FALSE(isNoElse(mkList<Stmt>({Nop(), Nop()})));
  EXPECT_EQ(varName(IntDef("v", 1)), "v");
  // A comment declaration has no variable name, so varName returns the empty string.
  EXPECT_EQ(varName(CommentDecl("c")), "");
  EXPECT_EQ(internConcat({"pc", "_", "10"}), "pc_10");
  mpz_class big("123456789012345678901234567890");
  EXPECT_EQ(textForm(IntVal(big)), "IntVal 123456789012345678901234567890");
}

// Shared constants are function-local statics, built on first use; that use
// may be inside a scope, and the constant must outlive it.
TEST(ArenaScope, ConstantsFirstBuiltInAScopeOutliveIt) {
  // Declared outside both scopes so that they can be read after the scope that first built them
  // has closed.
  const Stmt* nop;
  Stmts noElseList;
  const Expr* t;
  const Var* hop;
  {
    ArenaScope scope;
    nop = Nop();
    noElseList = noElse();
    t = BoolVal(true);
    hop = HopDecl();
  }
  {
    // Freed memory is likely handed out again here.
    ArenaScope scope;
    // Fills the new scope's arena. Any constant that had been placed in the first scope's memory
    // would be overwritten here.
    for (int i = 0; i < 200000; ++i) Assign(intern("overwrite"), IntVal(i));
  }
  EXPECT_EQ(Nop(), nop);
  EXPECT_EQ(nop->kind, Stmt::Kind::Nop);
  EXPECT_TRUE(isNoElse(noElseList));
  EXPECT_EQ(textForm(t), "BoolVal True");
  EXPECT_EQ(textForm(hop), "HopDecl");
}

TEST(ArenaScope, NestedScopesRestoreTheOuterArena) {
  // Built before any scope, in the outer arena, and read again after two nested scopes have come
  // and gone.
  const Expr* outer = Binary(Binop::Add, VarName(intern("a")), IntVal(mpz_class("98765432109876543210")));
  {
    ArenaScope scope;
    const Expr* mid = IntVal(1);
    {
      ArenaScope inner;
      // Only the inner scope's memory is churned. `mid` belongs to the middle scope and must still
      // print correctly afterwards.
      for (int i = 0; i < 200000; ++i) IntVal(i);
    }
    EXPECT_EQ(textForm(mid), "IntVal 1");
  }
  // Once both scopes have closed, new nodes go to the outer arena again and can be combined with
  // `outer`.
  const Expr* after = VarName(intern("b"));
  EXPECT_EQ(textForm(Binary(Binop::Mult, outer, after)),
            R"(Binary Mult (Binary Add (VarName "a") (IntVal 98765432109876543210)) (VarName "b"))");
}

// Trace: sum has two Adds, so its depth is 2. Not(sum) is 3, and And(x, Not sum) is 4. Call g
// counts 1 plus its deepest argument, sum at 2, giving 3.
TEST(Model, DepthCountsOperatorsAndCallsOnTheLongestPath) {
  const Expr* x = VarName("x");
  const Expr* sum = Binary(Binop::Add, Binary(Binop::Add, x, IntVal(1)), IntVal(1));  // (x + 1) + 1
  struct Case {
    const Expr* e;
    std::uint32_t depth;
  } cases[] = {
      {x, 0},
      {NonDet(), 0},
      {Call("f", {}), 1},
      {sum, 2},
      {Binary(Binop::And, x, Unary(Unop::Not, sum)), 4},
      {Call("g", mkList<Expr>({x, sum, Call("f", {})})), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.e->depth, c.depth) << textForm(c.e);
}

// Only NonDet counts as a draw; IntNonDet does not. `deep` is 50 Adds deep, so a draw must be
// found below or beside a long chain, and inside nested call arguments.
TEST(Model, ABoolDrawIsSeenAtAnyDepthAndInArguments) {
  const Expr* x = VarName("x");
  const Expr* deep = x;
  for (int i = 0; i < 50; ++i) deep = Binary(Binop::Add, deep, IntVal(i));
  struct Case {
    const Expr* e;
    bool draw;
  } cases[] = {
      {x, false},
      {IntNonDet(), false},
      {NonDet(), true},
      {Unary(Unop::Not, NonDet()), true},
      {Binary(Binop::And, deep, x), false},
      {Binary(Binop::And, deep, Binary(Binop::Or, x, NonDet())), true},
      {Binary(Binop::And, Binary(Binop::Or, NonDet(), x), deep), true},
      {Call("f", mkList<Expr>({x, IntNonDet(), deep})), false},
      {Call("f", mkList<Expr>({x, Call("g", mkList<Expr>({NonDet()}))})), true},
  };
  for (const auto& c : cases) EXPECT_EQ(hasBoolDraw(c.e), c.draw) << textForm(c.e);
}

TEST(Writer, BuffersAcrossBlocks) {
  std::string big(200000, 'x');
  std::string text = toText([&](Writer& out) {
    // Trace: "a", then indent(3) gives three spaces, then "-42" and "7", which is 8 characters.
    // indent(-2) adds nothing, and the 200000 'x' follow, crossing block boundaries.
    out.put("a").indent(3).put(mpz_class(-42)).putInt(7).indent(-2).put(big);
  });
  EXPECT_EQ(text.substr(0, 9), "a   -427x");
  EXPECT_EQ(text.size(), 8 + big.size());
}

}  // namespace
}  // namespace quorvel
