/*
 * Checks the Remopla writer against exact expected texts. Helper wrappers turn the output of
 * transStmt, transProc and transProg into strings. Most tests are tables of inputs paired with the
 * text they must give, run in one loop that prints the input's textForm on failure. The cases
 * cover parenthesization, which expressions and statements need a Boolean draw, declarations and
 * initial values, and the fixed nondet modules. They also cover statement layout with draw lines
 * inside nested arms, whole procedures and files, and the refusal of GotoErrStmt and VoidDecl with
 * nothing written.
 */
#include "backends/remopla.h"

#include <gtest/gtest.h>

#include <string>

#include "backends/samples.h"
#include "base/failure.h"

namespace quorvel {
namespace {

using namespace remopla;

// These short builders keep the tables below readable.
const Expr* v(std::string_view name) { return VarName(name); }
const Expr* bin(Binop op, const Expr* l, const Expr* r) { return Binary(op, l, r); }
Stmts list(std::initializer_list<const Stmt*> items) { return mkList<Stmt>(items); }

// This goes through transStmt, so the draw line above a statement is part of the text.
std::string stmtText(std::int64_t n, const Stmt* s) {
  return toText([&](Writer& out) { transStmt(out, n, s); });
}
std::string procText(std::string_view entry, Vars globals, const Proc* p) {
  return toText([&](Writer& out) { transProc(out, entry, globals, p); });
}
std::string progText(std::int64_t width, const Program* prog) {
  return toText([&](Writer& out) { transProg(out, width, prog); });
}

TEST(RemoplaExpr, Texts) {
  // The value is wider than 64 bits, and the expected text keeps every digit.
  mpz_class huge("123456789012345678901234567890");
  // In this table Le prints as "<" and Ge as ">", while Leq and Geq print "<=" and ">=". Not
  // always parenthesizes its operand, even a plain name, and a Binary operand is wrapped on either
  // side, as in "a - (b - c)".
  struct Case {
    const Expr* e;
    std::string want;
  } cases[] = {
      {samples::e(), "(a + b) && (c || (d < e))"},
      {samples::f(), "func((a + b) && (c || (d < e)), (a + b) && (c || (d < e)))"},
      {Unary(Unop::Not, bin(Binop::Le, v("x"), v("y"))), "!(x < y)"},
      {Unary(Unop::Not, Unary(Unop::Not, v("b"))), "!(!(b))"},
      {Unary(Unop::Not, v("ret")), "!(ret)"},
      {bin(Binop::And, Unary(Unop::Not, v("a")), v("b")), "!(a) && b"},
      {bin(Binop::Add, Call("f", mkList<Expr>({v("x")})), IntVal(1)), "f(x) + 1"},
      {Call("g", {}), "g()"},
      {Call("g", mkList<Expr>({bin(Binop::Add, v("a"), v("b")), IntVal(2)})), "g(a + b, 2)"},
      {bin(Binop::Sub, v("x"), IntVal(-5)), "x - -5"},
      {IntVal(0x1F), "31"},
      {IntVal(huge), "123456789012345678901234567890"},
      {bin(Binop::Neq, v("a"), bin(Binop::Neq, v("b"), v("c"))), "a != (b != c)"},
      {bin(Binop::Sub, bin(Binop::Sub, v("a"), v("b")), v("c")), "(a - b) - c"},
      {bin(Binop::Sub, v("a"), bin(Binop::Sub, v("b"), v("c"))), "a - (b - c)"},
      {bin(Binop::Or, bin(Binop::Ge, v("a"), v("b")), bin(Binop::Leq, v("c"), v("d"))), "(a > b) || (c <= d)"},
      {bin(Binop::Geq, bin(Binop::Mult, v("a"), v("b")), bin(Binop::Div, v("c"), v("d"))), "(a * b) >= (c / d)"},
      {bin(Binop::Eq, BoolVal(true), BoolVal(false)), "true == false"},
      {NonDet(), "star"},
      {IntNonDet(), "nondet_int()"},
  };
  for (const auto& c : cases) EXPECT_EQ(transExpr(c.e), c.want) << textForm(c.e);
}

// par picks parentheses from the node kind alone; the text passed in is used as given, whatever it
// says.
TEST(RemoplaExpr, ParWrapsOnlyBinary) {
  EXPECT_EQ(par(bin(Binop::Add, v("a"), v("b")), "a + b"), "(a + b)");
  EXPECT_EQ(par(Unary(Unop::Not, v("a")), "!(a)"), "!(a)");
  EXPECT_EQ(par(v("a"), "anything"), "anything");
}

// A NonDet counts anywhere, whether inside call arguments or under Not. An IntNonDet alone does
// not count, since it prints as a call to nondet_int.
TEST(RemoplaExpr, NonDetExpr) {
  EXPECT_TRUE(nonDetExpr(NonDet()));
  EXPECT_TRUE(nonDetExpr(Call("f", mkList<Expr>({v("x"), Unary(Unop::Not, NonDet())}))));
  EXPECT_TRUE(nonDetExpr(bin(Binop::Add, IntNonDet(), bin(Binop::And, v("a"), NonDet()))));
  EXPECT_FALSE(nonDetExpr(IntNonDet()));
  EXPECT_FALSE(nonDetExpr(bin(Binop::Add, IntNonDet(), bin(Binop::Mult, v("a"), IntVal(3)))));
  EXPECT_FALSE(nonDetExpr(Call("f", {})));
}

TEST(RemoplaStmt, NonDetStmt) {
  // Only the statement's own expression is examined, so draws inside If branches or an Atomic body
  // do not count. An Exp whose expression is not a call prints as skip and needs no draw.
  const Stmt* withDraw = Assign("x", NonDet());
  struct Case {
    const Stmt* s;
    bool want;
  } cases[] = {
      {Assign("x", Call("f", mkList<Expr>({NonDet()}))), true},
      {Exp(Call("f", mkList<Expr>({IntVal(1), NonDet()}))), true},
      {Exp(NonDet()), false},
      {Exp(bin(Binop::And, v("a"), NonDet())), false},
      {If(v("c"), list({withDraw}), list({withDraw})), false},
      {While(NonDet(), list({Nop()})), true},
      {Atomic(list({withDraw})), false},
      {Ret(NonDet()), true},
      {Assume(bin(Binop::Or, v("a"), NonDet())), true},
      {Assert(NonDet()), true},
      {Assign("x", IntNonDet()), false},
      {Nop(), false},
      {CommentStmt("?"), false},
      {HopStmt(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(nonDetStmt(c.s), c.want) << textForm(c.s);
}

// ind gives nothing for 0 and for negative counts. A comment declaration puts its indentation
// after the mark, so n = 2 gives "#" followed by three blanks. transDecl leaves out a definition's
// value, which only initDecl writes, and initDecl gives nothing for a plain declaration.
TEST(RemoplaDecl, Texts) {
  EXPECT_EQ(ind(0), "");
  EXPECT_EQ(ind(-3), "");
  EXPECT_EQ(ind(4), "    ");
  EXPECT_EQ(transBool(true), "true");
  EXPECT_EQ(transBool(false), "false");

  struct Case {
    std::string got, want;
  } cases[] = {
      {transDecl(0, CommentDecl("Shared Variables.")), "# Shared Variables."},
      {transDecl(2, CommentDecl("Shared Variables.")), "#   Shared Variables."},
      {transDecl(4, HopDecl()), "    "},
      {transDecl(2, IntDef("x", 5)), "  int x"},
      {transDecl(0, BoolDef("b", true)), "bool b"},
      {transDecl(0, IntDecl("x")), "int x"},
      {transDecl(-1, BoolDecl("y")), "bool y"},
      {initDecl(2, IntDef("x", 5)), "  x = 5"},
      {initDecl(0, BoolDef("b", false)), "b = false"},
      {initDecl(0, IntDef("n", -7)), "n = -7"},
      {initDecl(2, IntDecl("x")), ""},
      {initDecl(2, BoolDecl("x")), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // isDef is true only for the two definition kinds.
  EXPECT_TRUE(isDef(IntDef("x", 0)));
  EXPECT_TRUE(isDef(BoolDef("b", false)));
  EXPECT_FALSE(isDef(IntDecl("x")));
  EXPECT_FALSE(isDef(BoolDecl("b")));
  EXPECT_FALSE(isDef(CommentDecl("c")));
  EXPECT_FALSE(isDef(HopDecl()));
}

TEST(RemoplaDecl, VoidDeclIsRefused) {
  EXPECT_THROW(transDecl(0, VoidDecl()), ProgramFailure);
}

// The forward form ends with a semicolon, and parameters are joined by a comma and a blank.
TEST(RemoplaDecl, ForwardDeclarations) {
  EXPECT_EQ(procdecl({"void", "main", {}}), "module void main();");
  EXPECT_EQ(procdecl(procinfo(samples::p())), "module void inc(int x, int y);");
  const Proc* g = mkProc("bool", "g", mkList<Var>({IntDecl("a"), BoolDecl("b")}), {}, list({Nop()}));
  EXPECT_EQ(procdecl(procinfo(g)), "module bool g(int a, bool b);");
}

// Both modules start with two newlines, which separate them from the closing brace of the last
// procedure.
TEST(RemoplaModules, FixedTexts) {
  EXPECT_EQ(moduleNonDet(),
            "\n"
            "\n"
            "module bool nondet()\n"
            "{\n"
            "  if\n"
            "  :: true -> return true;\n"
            "  :: true -> return false;\n"
            "  fi\n"
            "}");
  EXPECT_EQ(moduleNonDetInt(),
            "\n"
            "\n"
            "module int nondet_int()\n"
            "{\n"
            "  int temp;\n"
            "  temp = 0;\n"
            "\n"
            "  do\n"
            "  :: true -> temp = temp + 1;\n"
            "  :: true -> break;\n"
            "  od\n"
            "\n"
            "  return temp;\n"
            "}");
}

// For example, If(c, [x = 1], noElse) at n = 2 gives the guard line, the body at n + 2 with its
// newline, the else arm holding skip, and then fi. Assume keeps break and goto at column 0, unlike
// Assert. A NonDet assignment becomes a draw line followed by x = star, while IntNonDet prints a
// call and no draw.
TEST(RemoplaStmt, Texts) {
  const Stmt* x1 = Assign("x", IntVal(1));
  struct Case {
    std::int64_t n;
    const Stmt* s;
    std::string want;
  } cases[] = {
      {2, If(v("c"), list({x1}), noElse()), "  if\n  :: c ->\n    x = 1;\n  :: else -> \n    skip;\n  fi"},
      {2, If(v("c"), {}, noElse()), "  if\n  :: c ->\n\n  :: else -> \n    skip;\n  fi"},
      {2, If(v("c"), list({x1}), {}), "  if\n  :: c ->\n    x = 1;\n  :: else -> \n\n  fi"},
      {2, If(v("c"), list({x1}), list({Nop(), Ret(v("x"))})),
       "  if\n  :: c ->\n    x = 1;\n  :: else -> \n    skip;\n    return x;\n  fi"},
      {2, While(v("c"), list({x1})), "  do\n  :: c ->\n    x = 1;\n  :: else -> break;\n  od"},
      {2, Assume(v("b")), "  if\n  :: b ->\nbreak;\n  :: else -> \ngoto exit;\n  fi"},
      {2, Assert(v("b")), "  if\n  :: b ->\n    break;\n  :: else -> \n    goto error;\n  fi"},
      {2, Assign("x", NonDet()), "  star = nondet();\n  x = star;"},
      {2, Assign("x", IntNonDet()), "  x = nondet_int();"},
      {2, If(bin(Binop::And, NonDet(), NonDet()), list({x1}), noElse()),
       "  star = nondet();\n  if\n  :: star && star ->\n    x = 1;\n  :: else -> \n    skip;\n  fi"},
      {2, Exp(Call("f", mkList<Expr>({NonDet()}))), "  star = nondet();\n  f(star);"},
      {2, Exp(v("b")), "  skip;"},
      {2, Exp(NonDet()), "  skip;"},
      {2, Nop(), "  skip;"},
      {2, Ret(bin(Binop::Add, v("x"), IntVal(1))), "  return x + 1;"},
      {4, CommentStmt("End CS-block"), "#     End CS-block"},
      {0, CommentStmt("top"), "# top"},
      {4, HopStmt(), "    "},
      {2, Atomic(list({x1})), "  # Atomic Stmt starts.\n    x = 1;\n  # Atomic Stmt ends.\n"},
      // Draw lines stand inside the branch, at the nested statement's own indentation.
      {0, While(NonDet(), list({Assign("b", NonDet()), Assume(NonDet())})),
       "star = nondet();\ndo\n:: star ->\n  star = nondet();\n  b = star;\n  star = nondet();\n"
       "  if\n  :: star ->\nbreak;\n  :: else -> \ngoto exit;\n  fi\n  star = nondet();\n:: else -> break;\nod"},
      // A loop of choice draws again after each round, at the body's
      // indentation; only the loop whose own condition draws does.
      {2, While(bin(Binop::And, v("c"), NonDet()), list({x1})),
       "  star = nondet();\n  do\n  :: c && star ->\n    x = 1;\n    star = nondet();\n  :: else -> break;\n  od"},
      {2, While(NonDet(), {}), "  star = nondet();\n  do\n  :: star ->\n\n    star = nondet();\n  :: else -> break;\n  od"},
      {2, While(v("c"), list({While(Unary(Unop::Not, Call("f", mkList<Expr>({NonDet()}))), list({Atomic(list({x1}))}))})),
       "  do\n  :: c ->\n    star = nondet();\n    do\n    :: !(f(star)) ->\n      # Atomic Stmt starts.\n        x = 1;\n"
       "      # Atomic Stmt ends.\n\n      star = nondet();\n    :: else -> break;\n    od\n  :: else -> break;\n  od"},
      {2, If(v("c"), list({Atomic(list({x1}))}), noElse()),
       "  if\n  :: c ->\n    # Atomic Stmt starts.\n      x = 1;\n    # Atomic Stmt ends.\n\n  :: else -> \n    skip;\n  fi"},
      {-2, Assign("x", v("y")), "x = y;"},
  };
  // In the nested loop case the outer loop draws nothing. The inner loop draws at n + 2 before it
  // and again at the end of each round, and the newline ending the Atomic text plus the join
  // newline leave an empty line. A negative n writes no blanks.
  for (const auto& c : cases) EXPECT_EQ(stmtText(c.n, c.s), c.want) << textForm(c.s);
}

// The Atomic text ends in a newline and join adds another before the next statement, so an empty
// line stands between them.
TEST(RemoplaStmt, AtomicFollowedByStatementLeavesEmptyLine) {
  const Proc* p = mkProc("void", "f", {}, {}, list({Atomic(list({Assign("x", IntVal(1))})), Ret(v("x"))}));
  EXPECT_EQ(procText("main", {}, p),
            "module void f()\n{\n  # Atomic Stmt starts.\n    x = 1;\n  # Atomic Stmt ends.\n\n  return x;\n}");
}

// GotoErrStmt throws while printing, and it asks for no draw.
TEST(RemoplaStmt, GotoErrIsRefused) {
  EXPECT_THROW(stmtText(2, GotoErrStmt()), ProgramFailure);
  EXPECT_FALSE(nonDetStmt(GotoErrStmt()));
}

TEST(RemoplaProc, Texts) {
  // With no locals or definitions, only the statements sit between the braces.
  EXPECT_EQ(procText("main", {}, mkProc("void", "f", {}, {}, list({Nop()}))), "module void f()\n{\n  skip;\n}");

  // Globals x and b are definitions and get assignments in the entry procedure, while y is only
  // declared and gets none. Every local is declared before any initial value is written.
  Vars globals = mkList<Var>({IntDef("x", 0), BoolDef("b", true), IntDecl("y")});
  const Proc* entry = mkProc("void", "main", {}, mkList<Var>({IntDef("l", 5), IntDecl("m")}), list({Nop()}));
  EXPECT_EQ(procText("main", globals, entry),
            "module void main()\n{\n  int l;\n  int m;\n  x = 0;\n  b = true;\n  l = 5;\n  skip;\n}");
  // The entry name decides, letter case included.
  EXPECT_EQ(procText("Main", globals, entry), "module void main()\n{\n  int l;\n  int m;\n  l = 5;\n  skip;\n}");

  // The parameters appear in the module head, and locals r1 and r2 are declared before the
  // statements.
  EXPECT_EQ(procText("main", {}, samples::p()),
            "module void inc(int x, int y)\n{\n  int r1;\n  int r2;\n"
            "  x = 5;\n"
            "  if\n  :: r1 == 0 ->\n    z = z + 1;\n  :: else -> \n    skip;\n  fi\n"
            "  x = 5;\n"
            "  if\n  :: r1 == 0 ->\n    z = z + 1;\n  :: else -> \n    skip;\n  fi\n"
            "  x = 5;\n}");
}

// The flag given to repeatedBlocks must not change the text. The find also checks that the draw
// line stands right before the if whose condition uses star.
TEST(RemoplaProc, SharedBlocksReadAsCopies) {
  std::string want = procText("main", {}, samples::repeatedBlocks(false));
  EXPECT_EQ(procText("main", {}, samples::repeatedBlocks(true)), want);
  EXPECT_NE(want.find("  star = nondet();\n  if\n  :: c && star ->\n    s0 = t0;"), std::string::npos);
}

// Statements::Unshared is passed for a program built with shared blocks, and the output must still
// match the default call.
TEST(RemoplaFile, VouchedProgramReadsTheSame) {
  auto program = [](bool shared) {
    const Proc* blocks = samples::repeatedBlocks(shared);
    return Prog("P", "main", {}, mkList<Proc>({mkProc("void", "main", {}, {}, blocks->stmts)}));
  };
  std::string want = progText(8, program(false));
  // Vouched for as unshared, wrongly: the text is still the same.
  EXPECT_EQ(toText([&](Writer& out) { transProg(out, 8, program(true), writers::Statements::Unshared); }), want);
  // A GotoErrStmt is still refused, though only once it is met.
  const Proc* bad = mkProc("void", "main", {}, {}, list({Nop(), While(v("c"), list({GotoErrStmt()}))}));
  std::string sink;
  Writer out(&sink);
  EXPECT_THROW(transProg(out, 8, Prog("P", "main", {}, mkList<Proc>({bad})), writers::Statements::Unshared),
               ProgramFailure);
}

// These are the two fixed modules exactly as transProg appends them, which makes them the tail of
// every file.
const std::string kModules =
    "\n\nmodule bool nondet()\n{\n  if\n  :: true -> return true;\n  :: true -> return false;\n  fi\n}"
    "\n\nmodule int nondet_int()\n{\n  int temp;\n  temp = 0;\n\n  do\n  :: true -> temp = temp + 1;\n"
    "  :: true -> break;\n  od\n\n  return temp;\n}";

// Traced: globals print as declarations without values, and x = 0 is written inside main because
// main is the entry. The HopStmt leaves a line of two blanks, and star is drawn before t1_r =
// star. Procedures are joined by a single newline, so the next module head follows the closing
// brace directly.
TEST(RemoplaFile, WorkedExample) {
  const Proc* mainProc =
      mkProc("void", "main", {}, mkList<Var>({IntDecl("t1_r")}), list({HopStmt(), Assign("t1_r", NonDet())}));
  const Proc* inc = mkProc("int", "t1_inc", mkList<Var>({IntDecl("retpc")}), {}, list({Ret(v("x"))}));
  const Program* prog =
      Prog("Name", "main", mkList<Var>({CommentDecl("Shared Variables."), IntDef("x", 0)}), mkList<Proc>({mainProc, inc}));
  EXPECT_EQ(progText(8, prog),
            "define DEFAULT_INT_BITS 8\n"
            "\n"
            "# Module declarations:\n"
            "module bool nondet();\n"
            "module int nondet_int();\n"
            "module void main();\n"
            "module int t1_inc(int retpc);\n"
            "\n"
            "# Global declarations:\n"
            "# Shared Variables.\n"
            "int x;\n"
            "# Variable used for non determinism:\n"
            "bool star;\n"
            "\n"
            "init main;\n"
            "\n"
            "error: goto error;\n"
            "exit: goto exit;\n"
            "\n"
            "module void main()\n"
            "{\n"
            "  int t1_r;\n"
            "  x = 0;\n"
            "  \n"
            "  star = nondet();\n"
            "  t1_r = star;\n"
            "}\n"
            "module int t1_inc(int retpc)\n"
            "{\n"
            "  return x;\n"
            "}" +
                kModules);
}

TEST(RemoplaFile, EmptyAndSeparatorGlobals) {
  const Program* bare = Prog("P", "main", {}, mkList<Proc>({mkProc("void", "main", {}, {}, list({Nop()}))}));
  // The width is copied as given, negative included; 27 is the length of that first line with its
  // newline. With no globals, the global header runs straight into the star comment.
  std::string text = progText(-4, bare);
  EXPECT_EQ(text.substr(0, 27), "define DEFAULT_INT_BITS -4\n");
  EXPECT_NE(text.find("# Global declarations:\n# Variable used for non determinism:\n"), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(text.substr(text.size() - kModules.size()), kModules);

  // A HopDecl among the globals becomes an empty line with no semicolon, and BoolDef b is declared
  // without its value.
  const Program* hop = Prog("P", "main", mkList<Var>({IntDecl("a"), HopDecl(), BoolDef("b", false)}),
                            mkList<Proc>({mkProc("void", "main", {}, {}, list({Nop()}))}));
  EXPECT_NE(progText(8, hop).find("# Global declarations:\nint a;\n\nbool b;\n# Variable used"), std::string::npos);
}

TEST(RemoplaFile, RefusedProgramWritesNothing) {
  // Deep inside a nested list, after statements that would print fine.
  const Stmt* deep = While(v("c"), list({Assign("x", IntVal(1)), If(v("d"), list({Nop()}), list({GotoErrStmt()}))}));
  const Proc* mainProc = mkProc("void", "main", {}, {}, list({Nop(), deep}));
  const Proc* withVoid = mkProc("int", "t1_f", mkList<Var>({VoidDecl(), IntDecl("retpc")}), {}, list({Nop()}));
  const Proc* plainMain = mkProc("void", "main", {}, {}, list({Nop()}));
  // There are three refusals: a GotoErrStmt nested deep in main, a VoidDecl among the parameters
  // of a second procedure, and a VoidDecl among the globals.
  const Program* refused[] = {
      Prog("P", "main", {}, mkList<Proc>({mainProc})),
      Prog("P", "main", {}, mkList<Proc>({plainMain, withVoid})),
      Prog("P", "main", mkList<Var>({VoidDecl()}), mkList<Proc>({plainMain})),
  };
  for (const Program* prog : refused) {
    std::string sink;
    Writer out(&sink);
    EXPECT_THROW(transProg(out, 8, prog), ProgramFailure);
    // Flushing first means the empty check also covers text the Writer has not yet passed on to
    // the sink.
    out.flush();
    EXPECT_EQ(sink, "");
  }
}

// This pins the structure of the shared samples. pr3 is the same object as the first program of
// pr2, and the first statement of t1's first procedure holds the very node that samples::e()
// returns, compared by pointer.
TEST(RemoplaSamples, Values) {
  EXPECT_EQ(stmtText(0, samples::a()), "x = 5;");
  EXPECT_EQ(stmtText(0, samples::w()),
            "do\n:: (a + b) && (c || (d < e)) ->\n  if\n  :: r1 == 0 ->\n    z = z + 1;\n  :: else -> \n    skip;\n"
            "  fi\n:: else -> break;\nod");
  // ASSERT stops the test here if the count differs, before any program is indexed.
  ASSERT_EQ(samples::pr2()->programs.size(), 2u);
  EXPECT_EQ(samples::pr3(), samples::pr2()->programs[0]);
  EXPECT_EQ(textForm(samples::pr3()->procs[0]->stmts[2]),
            "If (Binary And (Binary Eq (VarName \"r1\") (IntVal 0)) NonDet) "
            "[\"z\" := Binary Add (VarName \"z\") (IntVal 1)] [Nop]");
  const Program* t1 = samples::pr1()->programs[0];
  const Program* t2 = samples::pr1()->programs[1];
  EXPECT_EQ(t1->procs[0]->stmts.size(), 5u);
  EXPECT_EQ(t1->procs[0]->stmts[0]->expr, samples::e());
  EXPECT_EQ(textForm(t1->procs[0]->stmts[3]),
            "If NonDet [\"z\" := Binary Add (VarName \"z\") (IntVal 1),\"b\" := NonDet] [Nop]");
  EXPECT_EQ(t2->procs[0]->stmts[2]->expr, NonDet());
  EXPECT_EQ(textForm(samples::pr2()->shared), "[IntDef \"x\" 0,IntDef \"y\" 0,IntDef \"z\" 0]");
}

}  // namespace
}  // namespace quorvel
