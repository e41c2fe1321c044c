/*
 * Checks the C writer against exact texts with GoogleTest: expressions and tests, declarations,
 * which statements draw, statements with their draw lines, procedures, whole files, and the
 * program scan that notes shared blocks and finds goto errors. Short builders make model nodes,
 * and toText turns each printer's output into a string for comparison. Refused programs must throw
 * ProgramFailure, and a refused whole file must leave its sink empty. The last test passes a
 * written file to gcc, when it is installed, to check that it parses as C11.
 */
#include "backends/cprover.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "backends/samples.h"
#include "base/failure.h"
#include "base/test_support.h"

namespace quorvel {
namespace {

using namespace cprover;

// Short builders over the model's constructors; list wraps statements into a Stmts list for
// bodies.
const Expr* v(std::string_view name) { return VarName(name); }
const Expr* n(long value) { return IntVal(value); }
const Expr* bin(Binop op, const Expr* l, const Expr* r) { return Binary(op, l, r); }
const Expr* call(std::string_view f, std::initializer_list<const Expr*> args) { return Call(f, mkList<Expr>(args)); }
Stmts list(std::initializer_list<const Stmt*> items) { return mkList<Stmt>(items); }

// Goes through transStmtCP, so the expected text includes any draw line. With no scan, every
// statement holding lists goes through the Writer's kept texts.
std::string stmtText(std::int64_t indent, const Stmt* s) {
  return toText([&](Writer& out) { transStmtCP(out, indent, s); });
}
std::string procText(const Proc* p) {
  return toText([&](Writer& out) { transProcCP(out, p); });
}
// Uses the default Statements::Unknown, so the program is scanned before any byte is written.
std::string progText(const Program* prog) {
  return toText([&](Writer& out) { transProgCP(out, prog); });
}

// Everything a file holds before its globals.
const std::string kHead =
    "//-- Boolean non deterministic function definition.\n"
    "_Bool nondet_bool(void);\n"
    "int nondet_int(void);\n"
    "\n"
    "//-- Assume function.\n"
    "void assume(_Bool bVal) {\n"
    "  if (!bVal) {\n"
    "    exit(1);\n"
    "  } else {\n"
    "    return;\n"
    "  }\n"
    "}\n"
    "\n"
    "//-- Global Variables\n";
// The empty line at the start comes from the line break written after the globals. After the
// trailing empty line come the prototypes or the definitions.
const std::string kNonDetVar =
    "\n"
    "//-- Another instrumentation variable: bNonDet used for non determinstic vars.\n"
    "_Bool bNonDet;\n"
    "\n";

// The first cases show that a test compares only a top-level variable with 1; a comparison such as
// Le is written unchanged.
TEST(CproverExpr, Texts) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {transCondCP(v("ret")), "(ret==1)"},
      {transCondCP(Unary(Unop::Not, v("ret"))), "!(ret)"},
      {transCondCP(BoolVal(false)), "0"},
      {transCondCP(NonDet()), "(bNonDet==1)"},
      {transCondCP(bin(Binop::Le, v("a"), v("b"))), "a < b"},
      {transExprCP(v("ret")), "ret"},
      {transExprCP(bin(Binop::And, Unary(Unop::Not, v("ret")), bin(Binop::Or, v("a"), bin(Binop::Le, v("b"), n(-3))))),
       "!(ret) && ((a==1) || (b < -3))"},
      {transExprCP(bin(Binop::Mult, bin(Binop::Add, v("x"), v("y")), v("z"))), "(x + y) * z"},
      {transExprCP(bin(Binop::Add, v("x"), bin(Binop::Mult, v("y"), v("z")))), "x + (y * z)"},
      {transExprCP(bin(Binop::Div, v("a"), bin(Binop::Sub, v("b"), v("c")))), "a / (b - c)"},
      {transExprCP(call("f", {bin(Binop::Add, v("a"), v("b")), NonDet(), IntNonDet()})),
       "f(a + b, (bNonDet==1), nondet_int())"},
      {transExprCP(call("g", {})), "g()"},
      {transExprCP(call("g", {v("flag")})), "g(flag)"},
      {transExprCP(bin(Binop::And, NonDet(), NonDet())), "(bNonDet==1) && (bNonDet==1)"},
      {transExprCP(Unary(Unop::Not, v("flag"))), "!(flag)"},
      {transExprCP(bin(Binop::Or, call("h", {}), BoolVal(true))), "h() || 1"},
      {transExprCP(bin(Binop::Eq, v("a"), bin(Binop::Neq, v("b"), v("c")))), "a == (b != c)"},
      {transExprCP(bin(Binop::Geq, v("a"), bin(Binop::Leq, v("b"), bin(Binop::Ge, v("c"), v("d"))))),
       "a >= (b <= (c > d))"},
      {transExprCP(bin(Binop::Sub, v("x"), n(-5))), "x - -5"},
      {transExprCP(IntVal(mpz_class("-98765432109876543210"))), "-98765432109876543210"},
  };
  // The second And case traces both rules. The left Not is no Binary and stays unwrapped. The
  // right Or is wrapped, and since it is logical its operands become tests: (a==1) and the wrapped
  // (b < -3). Negative numbers get no parentheses ("x - -5"), and an integer wider than 64 bits is
  // written whole.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // Booleans are written as C integers.
  EXPECT_EQ(transBoolCP(true), "1");
  EXPECT_EQ(transBoolCP(false), "0");
  // A negative width writes nothing rather than failing.
  EXPECT_EQ(indCP(3), "   ");
  EXPECT_EQ(indCP(0), "");
  EXPECT_EQ(indCP(-2), "");
  // Only the variant decides, never the text.
  EXPECT_EQ(parCP(bin(Binop::Add, v("a"), v("b")), "t"), "(t)");
  EXPECT_EQ(parCP(v("a"), "(a==1)"), "(a==1)");
}

// Declarations end without ';'. A HopDecl gives only its indentation, and a comment declaration
// puts two blanks after its marker.
TEST(CproverDecl, Texts) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {transDeclCP(2, IntDef("x", -5)), "  int x = -5"},
      {transDeclCP(0, BoolDef("flag", false)), "_Bool flag = 0"},
      {transDeclCP(0, BoolDef("progress", true)), "_Bool progress = 1"},
      {transDeclCP(0, CommentDecl("Shared Variables.")), "//--  Shared Variables."},
      {transDeclCP(2, HopDecl()), "  "},
      {transDeclCP(0, IntDecl("x")), "int x"},
      {transDeclCP(4, BoolDecl("b")), "    _Bool b"},
      {transDeclCP(0, VoidDecl()), "void"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Only the statement's own expression counts. A NonDet in a loop or atomic body leaves the outer
// statement false, and IntNonDet is no Boolean draw. An Exp whose expression is not a call is
// false even with a NonDet inside; bare writes such an Exp as a skip.
TEST(CproverStmt, NonDetStmt) {
  struct Case {
    const Stmt* s;
    bool want;
  } cases[] = {
      {Assign("x", IntNonDet()), false},
      {Exp(bin(Binop::And, NonDet(), v("b"))), false},
      {Exp(call("f", {NonDet()})), true},
      {While(v("c"), list({Assign("x", NonDet())})), false},
      {While(NonDet(), list({Nop()})), true},
      {If(Unary(Unop::Not, NonDet()), list({Nop()}), noElse()), true},
      {Atomic(list({Assign("x", NonDet())})), false},
      {Ret(call("f", {call("g", {NonDet()})})), true},
      {Assume(v("c")), false},
      {Assert(bin(Binop::Or, v("c"), NonDet())), true},
      {GotoErrStmt(), false},
  };
  // textForm names the failing statement in the message.
  for (const auto& c : cases) EXPECT_EQ(nonDetStmtCP(c.s), c.want) << textForm(c.s);
  // The search reaches a NonDet under a Not, inside a Binary, inside call arguments.
  EXPECT_TRUE(nonDetExprCP(call("f", {v("a"), bin(Binop::Add, n(1), Unary(Unop::Not, NonDet()))})));
  EXPECT_FALSE(nonDetExprCP(bin(Binop::Add, IntNonDet(), v("a"))));
}

TEST(CproverStmt, Texts) {
  // The cases contrast an else given as an empty list, which still writes an else block, with
  // noElse(), which writes none. They also contrast a While whose own condition draws, which
  // redraws just before its closing brace at body depth, with one whose condition does not.
  const Stmt* x0 = Assign("x", n(0));
  struct Case {
    std::int64_t n;
    const Stmt* s;
    std::string want;
  } cases[] = {
      {2, If(bin(Binop::And, bin(Binop::Eq, v("pc_1"), n(1)), NonDet()), list({x0}), noElse()),
       "  bNonDet = nondet_bool();\n  if ((pc_1 == 1) && (bNonDet==1)) {\n    x = 0;\n  }"},
      {2, If(v("ret"), list({x0}), {}), "  if ((ret==1)) {\n    x = 0;\n  } else {\n\n  }"},
      {2, If(v("c"), list({x0}), list({Nop(), Nop()})),
       "  if ((c==1)) {\n    x = 0;\n  } else {\n    /*Skip!*/\n    /*Skip!*/\n  }"},
      {2, If(v("c"), {}, noElse()), "  if ((c==1)) {\n\n  }"},
      {4, If(bin(Binop::And, Unary(Unop::Not, bin(Binop::Eq, v("pc_1"), n(3))), NonDet()), list({Assign("running", n(1))}),
             noElse()),
       "    bNonDet = nondet_bool();\n    if (!(pc_1 == 3) && (bNonDet==1)) {\n      running = 1;\n    }"},
      {2, If(bin(Binop::And, Unary(Unop::Not, v("ret")), bin(Binop::Ge, v("retpc"), n(0))),
             list({If(bin(Binop::Eq, v("phase_p_1"), v("phase_1")), list({Assign("pc_1", v("retpc"))}),
                      list({Assume(BoolVal(false))}))}),
             noElse()),
       "  if (!(ret) && (retpc > 0)) {\n    if (phase_p_1 == phase_1) {\n      pc_1 = retpc;\n    } else {\n"
       "      assume(0);\n    }\n  }"},
      {2, While(NonDet(), list({Assign("b", NonDet()), Atomic(list({Assign("x", bin(Binop::Add, v("x"), n(1)))})),
                                HopStmt(), CommentStmt("done")})),
       "  bNonDet = nondet_bool();\n"
       "  while ((bNonDet==1)) {\n"
       "    bNonDet = nondet_bool();\n"
       "    b = (bNonDet==1);\n"
       "    /* Atomic stmt starts.*/\n"
       "      x = x + 1;\n"
       "    /* Atomic stmt ends.*/\n"
       "\n"
       "    \n"
       "    //-- done\n"
       "    bNonDet = nondet_bool();\n"
       "  }"},
      {2, While(v("c"), {}), "  while ((c==1)) {\n\n  }"},
      // A loop of choice draws again after each round, also after an empty
      // body or an atomic block, and for a ? among call arguments.
      {2, While(NonDet(), {}), "  bNonDet = nondet_bool();\n  while ((bNonDet==1)) {\n\n    bNonDet = nondet_bool();\n  }"},
      {0, While(bin(Binop::Ge, call("f", {NonDet()}), n(0)), list({Atomic(list({Assign("x", n(1))}))})),
       "bNonDet = nondet_bool();\n"
       "while (f((bNonDet==1)) > 0) {\n"
       "  /* Atomic stmt starts.*/\n"
       "    x = 1;\n"
       "  /* Atomic stmt ends.*/\n"
       "\n"
       "  bNonDet = nondet_bool();\n"
       "}"},
      // Only the loop whose own condition draws draws again.
      {2, While(v("c"), list({While(NonDet(), list({Assign("x", n(1))}))})),
       "  while ((c==1)) {\n"
       "    bNonDet = nondet_bool();\n"
       "    while ((bNonDet==1)) {\n"
       "      x = 1;\n"
       "      bNonDet = nondet_bool();\n"
       "    }\n"
       "  }"},
      {2, Assume(v("flag")), "  assume((flag==1));"},
      {2, Assert(v("flag")), "  assert(flag);"},
      {2, Assume(BoolVal(false)), "  assume(0);"},
      {2, Exp(call("t2_g", {NonDet(), n(0)})), "  bNonDet = nondet_bool();\n  t2_g((bNonDet==1), 0);"},
      {2, Exp(bin(Binop::Add, v("x"), n(1))), "  /*Skip!*/;"},
      {2, Exp(NonDet()), "  /*Skip!*/;"},
      {2, Nop(), "  /*Skip!*/"},
      {2, Ret(v("flag")), "  return flag;"},
      {2, Assign("x", IntNonDet()), "  x = nondet_int();"},
      {0, CommentStmt("top"), "//-- top"},
      {3, HopStmt(), "   "},
      {0, Atomic({}), "/* Atomic stmt starts.*/\n\n/* Atomic stmt ends.*/\n"},
  };
  // Texts are compared whole, so the empty lines after empty bodies and after the atomic end
  // marker count as well.
  for (const auto& c : cases) EXPECT_EQ(stmtText(c.n, c.s), c.want) << textForm(c.s);
}

TEST(CproverStmt, GotoErrIsRefused) {
  EXPECT_THROW(stmtText(2, GotoErrStmt()), ProgramFailure);
  // The refusal comes while the loop body is printed, so a nested GotoErrStmt is found without any
  // scan.
  EXPECT_THROW(stmtText(2, While(v("c"), list({GotoErrStmt()}))), ProgramFailure);
}

TEST(CproverProc, Texts) {
  const Proc* inc = mkProc("int", "t1_inc", mkList<Var>({IntDecl("retpc")}),
                           mkList<Var>({IntDecl("loc"), BoolDef("f", false)}), list({Ret(v("x"))}));
  // Each local is followed by ';', parameters are declared with no indentation, and the return
  // type bool becomes _Bool.
  EXPECT_EQ(procText(inc), "int t1_inc(int retpc)\n{\n  int loc;\n  _Bool f = 0;\n  return x;\n}");

  const Proc* odd = mkProc("bool", "t1_ok", mkList<Var>({VoidDecl(), BoolDecl("b")}),
                           mkList<Var>({CommentDecl("locals"), HopDecl()}), list({Ret(v("b")), Nop()}));
  // A VoidDecl parameter writes void even beside another parameter. Comment and hop locals also
  // get ';', which gives "//--  locals;" and a line of two blanks and ';'.
  EXPECT_EQ(procText(odd), "_Bool t1_ok(void, _Bool b)\n{\n  //--  locals;\n  ;\n  return b;\n  /*Skip!*/\n}");

  // Empty parameters give "f()", and an empty body gives one empty line.
  EXPECT_EQ(procText(mkProc("void", "f", {}, {}, {})), "void f()\n{\n\n}");
}

TEST(CproverProc, SharedBlocksReadAsCopies) {
  // The sample is built once with shared nodes and once without; the printed procedure must be the
  // same, so texts copied from the kept ones equal texts printed afresh.
  std::string want = procText(samples::repeatedBlocks(false));
  EXPECT_EQ(procText(samples::repeatedBlocks(true)), want);
  // Every block once with its draw line, once without.
  EXPECT_NE(want.find("  bNonDet = nondet_bool();\n  if ((c==1) && (bNonDet==1)) {\n    s0 = t0;"), std::string::npos);
  EXPECT_NE(want.find("  }\n  if ((c==1)) {\n    s0 = t0;"), std::string::npos);
}

// The same check for a whole file, where the scan decides which blocks count as shared.
TEST(CproverFile, SharedBlocksReadAsCopies) {
  auto program = [](bool shared) {
    const Proc* blocks = samples::repeatedBlocks(shared);
    return Prog("P", "main", {}, mkList<Proc>({mkProc("void", "main", {}, {}, blocks->stmts)}));
  };
  std::string want = progText(program(false));
  EXPECT_EQ(progText(program(true)), want);
  // Vouched for as unshared, wrongly: the text is still the same.
  EXPECT_EQ(toText([&](Writer& out) { transProgCP(out, program(true), writers::Statements::Unshared); }), want);
}

// Unshared skips the scan, so the refusal comes from bare while main's loop body is printed.
TEST(CproverFile, VouchedProgramStillRefusesGotoErr) {
  const Proc* mainProc = mkProc("void", "main", {}, {}, list({Nop(), While(v("c"), list({GotoErrStmt()}))}));
  const Program* prog = Prog("P", "main", {}, mkList<Proc>({mainProc}));
  std::string sink;
  Writer out(&sink);
  EXPECT_THROW(transProgCP(out, prog, writers::Statements::Unshared), ProgramFailure);
}

// Each case gives the index expected from firstGotoErr and the statements that must or must not be
// reported shared.
TEST(WriterScan, SharedStatementsAndGotoError) {
  Stmts eight = list({Nop(), Nop(), Nop(), Nop(), Nop(), Nop(), Nop(), Nop()});
  const Stmt* big = If(v("c"), eight, noElse());
  // Few statements, none holding lists: looked into at every occurrence.
  const Stmt* small = If(v("c"), list({Nop()}), noElse());
  const Stmt* outer = While(v("d"), list({small}));
  const Stmt* inElse = If(v("c"), list({Nop()}), list({GotoErrStmt()}));
  const Stmt* deep = GotoErrStmt();
  // The goto error lies at the bottom of 10000 nested loops, so the scan has to reach it at that
  // depth.
  for (int i = 0; i < 10000; ++i) deep = While(v("c"), list({Nop(), deep}));
  auto proc = [](Stmts body) { return mkProc("void", "f", {}, {}, body); };

  // A program large enough for two threads: a statement met once by each
  // is met more than once.
  std::vector<const Proc*> procs;
  const Stmt* firstHalf = If(v("e"), eight, noElse());
  const Stmt* secondHalf = If(v("f"), eight, noElse());
  const Stmt* both = If(v("g"), eight, noElse());
  // firstHalf recurs in procedures 0 to 1499 and secondHalf in 1500 to 2999. both occurs only in
  // procedures 10 and 2990, far apart, so each thread may meet it once; it must still be reported
  // shared.
  for (int i = 0; i < 3000; ++i) {
    std::vector<const Stmt*> body(30, Nop());
    body[0] = i < 1500 ? firstHalf : secondHalf;
    if (i == 10 || i == 2990) body[1] = both;
    procs.push_back(proc(mkList<Stmt>(body)));
  }
  struct Case {
    std::vector<const Proc*> procs;
    std::size_t firstGotoErr;
    std::vector<const Stmt*> shared, single;
  };
  // late holds goto errors in procedures 2500 and 2700, and 2500 is expected whichever thread
  // finds which. early adds one in procedure 20 to a copy of late, so the lowest of three indexes
  // wins.
  std::vector<const Proc*> late = procs;
  late[2500] = proc(list({inElse}));
  late[2700] = proc(list({deep}));
  std::vector<const Proc*> early = late;
  early[20] = proc(list({small, outer, Atomic(list({inElse}))}));
  // In the first case, big and outer each occur twice, once directly and once in the Atomic, and
  // both are reported shared. small occurs three times, twice directly and once in outer, yet it
  // is not reported shared. The expected index 1 there equals the procedure count, meaning no goto
  // error. Cases with an empty shared list check only the index.
  const Case cases[] = {
      {{proc(list({big, small, outer, Atomic(list({big, outer})), small}))}, 1, {big, outer}, {small}},
      {{proc(list({big})), proc(list({deep})), proc(list({inElse}))}, 1, {}, {}},
      {{proc(list({small})), proc(list({outer, Atomic(list({inElse}))}))}, 1, {}, {}},
      {procs, procs.size(), {firstHalf, secondHalf, both}, {}},
      {late, 2500, {}, {}},
      {early, 20, {}, {}},
  };
  // Which thread takes which procedures varies from run to run.
  for (int run = 0; run < 10; ++run) {
    // Each run builds a fresh scan, so the ten runs give the split between threads several chances
    // to differ.
    for (const Case& c : cases) {
      writers::ProgramScan scan(mkList<Proc>(c.procs));
      EXPECT_EQ(scan.firstGotoErr(), c.firstGotoErr);
      for (const Stmt* s : c.shared) EXPECT_TRUE(scan.shared(s)) << textForm(s);
      for (const Stmt* s : c.single) EXPECT_FALSE(scan.shared(s)) << textForm(s);
    }
  }
}

TEST(CproverProc, IsolateMain) {
  const Proc* f = mkProc("void", "t1_f", {}, {}, list({Nop()}));
  const Proc* m = mkProc("void", "main", {}, {}, list({Nop()}));
  const Proc* g = mkProc("void", "t2_g", {}, {}, list({Nop()}));
  // The other procedures keep their input order around the removed main.
  MainSplitCP split = isolateMainCP(mkList<Proc>({f, m, g}));
  EXPECT_EQ(split.main, m);
  ASSERT_EQ(split.others.size(), 2u);
  EXPECT_EQ(split.others[0], f);
  EXPECT_EQ(split.others[1], g);

  const Proc* upper = mkProc("void", "Main", {}, {}, list({Nop()}));
  // The name must match exactly, so "Main" does not count, and the same main listed twice counts
  // as two.
  EXPECT_THROW(isolateMainCP(mkList<Proc>({f, upper})), ProgramFailure);
  EXPECT_THROW(isolateMainCP(mkList<Proc>({m, f, m})), ProgramFailure);
  // An empty program is a count of zero and also throws.
  EXPECT_THROW(isolateMainCP({}), ProgramFailure);

  // hasNameCP compares exactly, so the case of each letter matters.
  EXPECT_TRUE(hasNameCP("t1_f", f));
  EXPECT_FALSE(hasNameCP("t1_F", f));
}

TEST(CproverFile, SmallestFile) {
  // Prog is given "ignored" as its second argument, yet main is found, because the writer looks
  // for the name "main" by itself. With no globals and no other procedures, the separators alone
  // leave three empty lines before main.
  const Program* prog = Prog("Name", "ignored", {}, mkList<Proc>({mkProc("void", "main", {}, {}, list({Nop()}))}));
  EXPECT_EQ(progText(prog),
            "/*-----Translation of program:Name-----*/\n"
            "\n"
            "//-- Boolean non deterministic function definition.\n"
            "_Bool nondet_bool(void);\n"
            "int nondet_int(void);\n"
            "\n"
            "//-- Assume function.\n"
            "void assume(_Bool bVal) {\n"
            "  if (!bVal) {\n"
            "    exit(1);\n"
            "  } else {\n"
            "    return;\n"
            "  }\n"
            "}\n"
            "\n"
            "//-- Global Variables\n"
            "\n"
            "//-- Another instrumentation variable: bNonDet used for non determinstic vars.\n"
            "_Bool bNonDet;\n"
            "\n"
            "\n"
            "\n"
            "void main()\n"
            "{\n"
            "  /*Skip!*/\n"
            "}\n");
}

TEST(CproverFile, GlobalsPrototypesAndMainLast) {
  const Proc* mainProc = mkProc("void", "main", {}, {}, list({Exp(call("t1_inc", {n(1)}))}));
  const Proc* inc = mkProc("int", "t1_inc", mkList<Var>({IntDecl("retpc")}), {}, list({Ret(v("x"))}));
  const Proc* f = mkProc("bool", "t2_f", mkList<Var>({BoolDecl("b"), IntDecl("retpc")}), {}, list({Ret(v("b"))}));
  Vars globals = mkList<Var>({CommentDecl("Shared Variables."), IntDef("x", 0), HopDecl(), BoolDef("progress", true)});
  // main comes first in the input but is written last, after the prototypes and definitions of the
  // others in their given order. The comment global gets no ';', and the hop global becomes an
  // empty line.
  const Program* prog = Prog("Seq", "main", globals, mkList<Proc>({mainProc, inc, f}));
  EXPECT_EQ(progText(prog),
            "/*-----Translation of program:Seq-----*/\n\n" + kHead +
                "//--  Shared Variables.\n"
                "int x = 0;\n"
                "\n"
                "_Bool progress = 1;\n" +
                kNonDetVar +
                "int t1_inc(int retpc);\n"
                "_Bool t2_f(_Bool b, int retpc);\n"
                "\n"
                "int t1_inc(int retpc)\n{\n  return x;\n}\n"
                "\n"
                "_Bool t2_f(_Bool b, int retpc)\n{\n  return b;\n}\n"
                "\n"
                "void main()\n{\n  t1_inc(1);\n}\n");
}

TEST(CproverFile, RefusedProgramWritesNothing) {
  const Proc* plainMain = mkProc("void", "main", {}, {}, list({Nop()}));
  const Proc* bad = mkProc("void", "t1_f", {}, {}, list({Nop(), If(v("c"), list({Nop()}), list({GotoErrStmt()}))}));
  // A loop that two procedures share, its goto deep in the second use.
  const Stmt* shared = While(v("c"), list({Nop(), If(v("d"), list({Nop()}), list({Nop()}))}));
  // sharedBad holds shared twice, and its goto error sits in the else of its own If, so finding it
  // means looking past statements the scan has already met.
  const Stmt* sharedBad = While(v("c"), list({shared, If(v("d"), list({shared}), list({GotoErrStmt()}))}));
  // Refused, in order: a goto error in the else of a procedure other than main, the goto error in
  // the shared loop, no main, and main twice.
  const Program* refused[] = {
      Prog("P", "main", {}, mkList<Proc>({plainMain, bad})),
      Prog("P", "main", {}, mkList<Proc>({mkProc("void", "main", {}, {}, list({shared, shared})),
                                           mkProc("void", "t1_f", {}, {}, list({shared, sharedBad}))})),
      Prog("P", "main", {}, mkList<Proc>({mkProc("void", "t1_f", {}, {}, list({Nop()}))})),
      Prog("P", "main", {}, mkList<Proc>({plainMain, plainMain})),
  };
  for (const Program* prog : refused) {
    std::string sink;
    Writer out(&sink);
    EXPECT_THROW(transProgCP(out, prog), ProgramFailure);
    // The sink stays empty even after flush, so nothing reached the output before the throw.
    out.flush();
    EXPECT_EQ(sink, "");
  }
}

// Procedures of all three types that call each other, one called before its
// definition: the prototypes must let a C compiler accept the file.
TEST(CproverFile, CompilesAsC) {
  if (std::system("command -v gcc >/dev/null 2>&1") != 0) GTEST_SKIP() << "gcc not available";

  const Proc* mainProc = mkProc(
      "void", "main", {}, mkList<Var>({IntDecl("r")}),
      list({CommentStmt("scheduler"), Assign("r", call("t1_count", {n(1), NonDet()})),
            While(bin(Binop::And, v("running"), NonDet()),
                  list({Atomic(list({Assign("x", bin(Binop::Add, v("x"), n(1)))})), HopStmt(),
                        If(v("progress"), list({Exp(call("t1_reset", {}))}), list({Assume(BoolVal(false))}))})),
            Assert(bin(Binop::Le, v("x"), n(2))), Exp(v("x")), Nop()}));
  // t1_count is defined before t1_ok, t1_g and t1_reset, which it calls, so only the prototypes
  // declare them at the point of call.
  const Proc* count = mkProc(
      "int", "t1_count", mkList<Var>({IntDecl("retpc"), BoolDecl("f")}), mkList<Var>({IntDef("loc", 3), BoolDef("ok", true)}),
      list({If(call("t1_ok", {v("loc")}), list({Exp(call("t1_reset", {}))}),
               list({Assign("ok", bin(Binop::Or, v("f"), Unary(Unop::Not, v("ok"))))})),
            While(NonDet(), list({Assign("loc", bin(Binop::Sub, v("loc"), n(-1)))})),
            Ret(bin(Binop::Add, v("loc"), call("t1_g", {})))}));
  const Proc* reset = mkProc("void", "t1_reset", {}, {}, list({Assign("x", n(0)), Assign("progress", BoolVal(false))}));
  const Proc* ok = mkProc("bool", "t1_ok", mkList<Var>({IntDecl("v")}), {}, list({Ret(bin(Binop::Ge, v("v"), n(0)))}));
  // The VoidDecl parameter gives the header "int t1_g(void)".
  const Proc* g = mkProc("int", "t1_g", mkList<Var>({VoidDecl()}), {}, list({Ret(IntNonDet())}));
  Vars globals = mkList<Var>({CommentDecl("Shared Variables."), IntDef("x", 0), HopDecl(), BoolDef("progress", true),
                              BoolDecl("running")});
  const Program* prog = Prog("Seq", "main", globals, mkList<Proc>({mainProc, count, reset, ok, g}));

  testing_support::TempDir dir;
  // The written file calls assert and exit without declaring them, so they are declared here and
  // forced in with -include.
  testing_support::writeAll(dir / "decls.h", "void assert(int);\nvoid exit(int);\n");
  testing_support::writeAll(dir / "out.c", progText(prog));
  // -fsyntax-only stops after parsing, and -Werror=implicit-function-declaration turns a call to
  // an undeclared function into an error. gcc's messages go to gcc.txt and are shown if the check
  // fails.
  std::string cmd = "gcc -std=c11 -fsyntax-only -Werror=implicit-function-declaration -include '" +
                    (dir / "decls.h").string() + "' '" + (dir / "out.c").string() + "' 2>'" +
                    (dir / "gcc.txt").string() + "'";
  int status = std::system(cmd.c_str());
  // std::system returns a wait status, so it is decoded with WIFEXITED and WEXITSTATUS.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing_support::readAll(dir / "gcc.txt");
}

}  // namespace
}  // namespace quorvel
