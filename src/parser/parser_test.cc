/*
 * Tests the parser through its public entry points by comparing either the text form of the built
 * program or the exact printed diagnosis. The helpers parsed and body choose between the two: when
 * the program is null, the diagnosis is the whole result. Tests whose decoding depends on the
 * locale switch the process locale, do all their parsing, and restore the saved locale before
 * asserting. The deep-input tests parse on the thread from runOnLargeStack. They check the bracket
 * limit kMaxNesting, the smaller limit depthLimitFor gives on smaller stacks, the refusal when the
 * stack itself runs out, and the expression depth limit kMaxExprDepth.
 */
#include "parser/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/large_stack.h"
#include "base/test_support.h"
#include "parser/grammar.h"
#include "parser/source.h"

namespace quorvel {
namespace {

// The program's text form, or the printed diagnosis.
std::string parsed(std::string_view source) {
  // "in.txt" is the name every expected diagnosis quotes, so all cases that use this helper must
  // expect it.
  auto r = parseSource("in.txt", source);
  return r.program != nullptr ? textForm(r.program) : r.diagnosis;
}

// The body of "main" in its text form, or the printed diagnosis.
std::string body(std::string_view stmts) {
  std::string source = "program p:\nvoid main() { " + std::string(stmts) + " }";
  auto r = parseSource("in.txt", source);
  if (r.program == nullptr) return r.diagnosis;
  // The source holds one program and one procedure, so programs[0]->procs[0] is main.
  return textForm(r.program->programs[0]->procs[0]->stmts);
}

// The shared declaration of x comes before the first program block, and t1 has its own variable r
// and a second procedure inc. The expected text shows the concurrent program under the name of its
// first program, "t1".
const char* const kWorkedSource =
    "int x = 0;\n"
    "program t1:\n"
    "int r;\n"
    "void main() { r = inc(); assert(r > 0); }\n"
    "int inc() { x = x + 1; return x; }\n"
    "program t2:\n"
    "void main() { x = 0; }\n";

TEST(Parser, WorkedParse) {
  auto r = parseSource("in.txt", kWorkedSource);
  ASSERT_NE(r.program, nullptr) << r.diagnosis;
  EXPECT_EQ(
      textForm(r.program),
      R"(CProg ("t1",[IntDef "x" 0],[Prog ("t1","main",[IntDecl "r"],[)"
      R"(Proc ("void","main",[],[],["r" := Call "inc" [],Assert (Binary Ge (VarName "r") (IntVal 0))]),)"
      R"(Proc ("int","inc",[],[],["x" := Binary Add (VarName "x") (IntVal 1),Ret (VarName "x")])]),)"
      R"(Prog ("t2","main",[],[Proc ("void","main",[],[],["x" := IntVal 0])])]))");
}

TEST(Parser, WorkedDiagnoses) {
  struct Case {
    const char* source;
    const char* diagnosis;
  } cases[] = {
      {" int x;",
       "\"in.txt\" (line 1, column 1):\nunexpected \" \"\nexpecting \"int\", \"bool\" or \"program\""},
      {"int if;",
       "\"in.txt\" (line 1, column 7):\nunexpected reserved word \"if\"\nexpecting letter or digit"},
      {"program p:\nvoid main() { x=-1; }",
       "\"in.txt\" (line 2, column 18):\nunexpected '-'\nexpecting end of \"=\""},
      {"program p:\nvoid main() { nop;",
       "\"in.txt\" (line 2, column 19):\nunexpected end of input\nexpecting \"nop\", expression, identifier, "
       "\"return\", \"assume\", \"assert\", \"if\", \"atomic\", \"while\" or \"}\""},
  };
  // The streamed source tells which case a mismatch came from.
  for (const auto& c : cases) EXPECT_EQ(parsed(c.source), c.diagnosis) << c.source;
}

// Statements in the body of main: the statement list, or the diagnosis
// (whose columns count from "program p:\nvoid main() { ", so the first
// statement starts at line 2, column 15).
TEST(Parser, StatementsAndTokens) {
  // stmts is placed inside main by body. want is either the statement list's text form, which
  // starts with "[", or a full diagnosis, which starts with the quoted file name. For example, in
  // "y = -x;" the x stands at column 20 (15 + 5), and the parser wants a digit there, because a
  // leading "-" belongs only to an integer literal. In "x = 12ab;" the a stands at column 21.
  struct Case {
    const char* stmts;
    const char* want;
  } cases[] = {
      // Integer literals: signs, white space after a sign, bases, no bound.
      {"x = -1; x = - 5; x = -/* note */5; x = +5;",
       R"(["x" := IntVal (-1),"x" := IntVal (-5),"x" := IntVal (-5),"x" := IntVal 5])"},
      {"x = 0x1F; x = 0X1f; x = 0o17; x = 0O17; x = 007; x = 08; x = 0;",
       R"(["x" := IntVal 31,"x" := IntVal 31,"x" := IntVal 15,"x" := IntVal 15,"x" := IntVal 7,)"
       R"("x" := IntVal 8,"x" := IntVal 0])"},
      {"y = -x;", "\"in.txt\" (line 2, column 20):\nunexpected \"x\"\nexpecting digit"},
      {"x = 0x;", "\"in.txt\" (line 2, column 21):\nunexpected \";\"\nexpecting hexadecimal digit"},
      {"x = 0o8;", "\"in.txt\" (line 2, column 21):\nunexpected \"8\"\nexpecting octal digit"},
      {"x = 12ab;", "\"in.txt\" (line 2, column 21):\nunexpected \"a\"\nexpecting digit, operator or \";\""},
      {"x = 00x1;", "\"in.txt\" (line 2, column 21):\nunexpected \"x\"\nexpecting digit, operator or \";\""},
      // Keywords and letter case; expression statements.
      {"If = TRUE; Int = nop1; x; 1; f(a, b); g();",
       R"(["If" := VarName "TRUE","Int" := VarName "nop1",Exp (VarName "x"),Exp (IntVal 1),)"
       R"(Exp (Call "f" [VarName "a",VarName "b"]),Exp (Call "g" [])])"},
      {"x = ??; y = ?; z = (?); w = true; v = false;",
       R"(["x" := IntNonDet,"y" := NonDet,"z" := NonDet,"w" := BoolVal True,"v" := BoolVal False])"},
      {"x = ?a;", "\"in.txt\" (line 2, column 21):\nunexpected 'a'\nexpecting expression"},
      {"x = ??_;",
       "\"in.txt\" (line 2, column 20):\nunexpected \"?\"\nexpecting end of \"?\", operator or \";\""},
      {"nopx;", R"([Exp (VarName "nopx")])"},
      {"int = 1;", "\"in.txt\" (line 2, column 19):\nunexpected \"=\"\nexpecting identifier"},
      // Operators need a separating blank when another operator character follows.
      {"x = a +=1;", "\"in.txt\" (line 2, column 23):\nunexpected '='\nexpecting operator"},
      {"x = 1 +;",
       "\"in.txt\" (line 2, column 22):\nunexpected \";\"\nexpecting end of \"+\", \"(\", "
       "identifier, \"true\", \"false\", integer, \"??\" or \"?\""},
      {"x = !!a;", "\"in.txt\" (line 2, column 21):\nunexpected '!'\nexpecting expression"},
      {"x = ! !a;",
       "\"in.txt\" (line 2, column 21):\nunexpected \"!\"\nexpecting \"(\", identifier, "
       "\"true\", \"false\", integer, \"??\" or \"?\""},
      {"x = != 3;", "\"in.txt\" (line 2, column 21):\nunexpected '='\nexpecting expression"},
      {"x = !(!a);", R"(["x" := Unary Not (Unary Not (VarName "a"))])"},
      // Comments nest; an open comment runs to the end of the input.
      {"x = 1; /* a /* b */ c */ y = 2;", R"(["x" := IntVal 1,"y" := IntVal 2])"},
      {"x = 1; /**/ y = 2; /*/ still a comment */ nop;", R"(["x" := IntVal 1,"y" := IntVal 2,Nop])"},
      {"x = 1; /* open /* inner */",
       "\"in.txt\" (line 2, column 43):\nunexpected end of input\n"
       "expecting end of comment"},
      // Statements.
      {"if (c) { x = 1; } if (c) { x = 1; } else { nop; }",
       R"([If (VarName "c") ["x" := IntVal 1] [Nop],If (VarName "c") ["x" := IntVal 1] [Nop]])"},
      {"if (c) { nop; } else { x = 2; y = 3; }",
       R"([If (VarName "c") [Nop] ["x" := IntVal 2,"y" := IntVal 3]])"},
      {"while (i < n) { atomic { i = i + 1; } } assume(i == n); assert(i != 0); return i;",
       R"([While (Binary Le (VarName "i") (VarName "n")) [Atomic ["i" := Binary Add (VarName "i") (IntVal 1)]],)"
       R"(Assume (Binary Eq (VarName "i") (VarName "n")),Assert (Binary Neq (VarName "i") (IntVal 0)),)"
       R"(Ret (VarName "i")])"},
      {"if (c) { x = 1; } y", "\"in.txt\" (line 2, column 35):\nunexpected \"}\"\nexpecting \"=\""},
      {"if (c) { x = 1; } else x",
       "\"in.txt\" (line 2, column 37):\nunexpected reserved word \"else\"\n"
       "expecting expression or letter or digit"},
      // The backtracking of the else attempt hides even an open comment in it.
      {"if (c) { x = 1; }else{ y /* open",
       "\"in.txt\" (line 2, column 36):\nunexpected reserved word \"else\"\n"
       "expecting expression or letter or digit"},
      {"if (c) x = 1;", "\"in.txt\" (line 2, column 22):\nunexpected \"x\"\nexpecting \"{\""},
      {"if (c) { }",
       "\"in.txt\" (line 2, column 24):\nunexpected \"}\"\nexpecting \"nop\", expression, "
       "identifier, \"return\", \"assume\", \"assert\", \"if\", \"atomic\" or \"while\""},
      {"return;",
       "\"in.txt\" (line 2, column 21):\nunexpected \";\"\nexpecting end of \"return\" or expression"},
      {"{ }",
       "\"in.txt\" (line 2, column 15):\nunexpected \"{\"\nexpecting \"int\", \"bool\", \"nop\", expression, "
       "identifier, \"return\", \"assume\", \"assert\", \"if\", \"atomic\" or \"while\""},
      {"f(a,);", "\"in.txt\" (line 2, column 16):\nunexpected \"(\"\nexpecting letter or digit or \"=\""},
      {"int x = y; nop;", "\"in.txt\" (line 2, column 21):\nunexpected \"=\"\nexpecting \";\""},
      {"x = 1", "\"in.txt\" (line 2, column 21):\nunexpected \"}\"\nexpecting operator or \";\""},
  };
  // Each case is parsed from scratch by body, so one failing case does not affect the next.
  for (const auto& c : cases) EXPECT_EQ(body(c.stmts), c.want) << c.stmts;
}

// How the thirteen operator levels group operands.
TEST(Parser, OperatorLevels) {
  // Each expression is the right-hand side of "x = ", and its tree is read from the first
  // statement. Repeated uses of one operator group to the left ("a - b - c"), while mixed
  // operators group by level. For example, "a - b + c" yields Sub with Add as its right operand,
  // and "1 + 2 * 3" yields Mult over Add.
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"a - b + c", R"(Binary Sub (VarName "a") (Binary Add (VarName "b") (VarName "c")))"},
      {"a * b + c", R"(Binary Mult (VarName "a") (Binary Add (VarName "b") (VarName "c")))"},
      {"a / b * c", R"(Binary Div (VarName "a") (Binary Mult (VarName "b") (VarName "c")))"},
      {"1 + 2 * 3", R"(Binary Mult (Binary Add (IntVal 1) (IntVal 2)) (IntVal 3))"},
      {"a && b || c", R"(Binary And (VarName "a") (Binary Or (VarName "b") (VarName "c")))"},
      {"a || b && c", R"(Binary And (Binary Or (VarName "a") (VarName "b")) (VarName "c"))"},
      {"a < b + 1", R"(Binary Le (VarName "a") (Binary Add (VarName "b") (IntVal 1)))"},
      {"a - b - c", R"(Binary Sub (Binary Sub (VarName "a") (VarName "b")) (VarName "c"))"},
      {"!a == b", R"(Binary Eq (Unary Not (VarName "a")) (VarName "b"))"},
      {"a - -5", R"(Binary Sub (VarName "a") (IntVal (-5)))"},
      {"a <= b >= c", R"(Binary Geq (Binary Leq (VarName "a") (VarName "b")) (VarName "c"))"},
      {"a < b > c", R"(Binary Ge (Binary Le (VarName "a") (VarName "b")) (VarName "c"))"},
      {"a == b != c", R"(Binary Neq (Binary Eq (VarName "a") (VarName "b")) (VarName "c"))"},
      {"f(a + 1, g(), (b))", R"(Call "f" [Binary Add (VarName "a") (IntVal 1),Call "g" [],VarName "b"])"},
  };
  // ASSERT_NE stops at the first expression that fails to parse, before the pointer chain below
  // dereferences a null program.
  for (const auto& c : cases) {
    auto r = parseSource("in.txt", "program p:\nvoid main() { x = " + std::string(c.expr) + "; }");
    ASSERT_NE(r.program, nullptr) << c.expr << "\n" << r.diagnosis;
    EXPECT_EQ(textForm(r.program->programs[0]->procs[0]->stmts[0]->expr), c.want) << c.expr;
  }
}

// Whole files: the start and the end of the input, declarations, blocks.
TEST(Parser, Files) {
  struct Case {
    const char* source;
    const char* want;
  } cases[] = {
      {"",
       "\"in.txt\" (line 1, column 1):\nunexpected end of input\nexpecting \"int\", \"bool\" or \"program\""},
      {"\nint x;",
       "\"in.txt\" (line 1, column 1):\nunexpected \"\\n\"\nexpecting \"int\", \"bool\" or \"program\""},
      {"/* c */int x;",
       "\"in.txt\" (line 1, column 1):\nunexpected \"/\"\nexpecting \"int\", \"bool\" or \"program\""},
      {"in x;",
       "\"in.txt\" (line 1, column 1):\nunexpected \" \"\nexpecting \"int\", \"bool\" or \"program\""},
      {"intx;", "\"in.txt\" (line 1, column 5):\nunexpected 'x'\nexpecting end of \"int\""},
      {"int;", "\"in.txt\" (line 1, column 4):\nunexpected \";\"\nexpecting end of \"int\" or identifier"},
      {"program p: void main() { nop; } } trailing text",
       "\"in.txt\" (line 1, column 33):\nunexpected '}'\n"
       "expecting \"bool\", \"int\", \"void\", \"program\" or end of input"},
      {"program p: void main() { nop; } /* a /* b */ */ \n\t\r\n",
       R"(CProg ("p",[],[Prog ("p","main",[],[Proc ("void","main",[],[],[Nop])])]))"},
      {"program p: void main() { nop; } int x;",
       "\"in.txt\" (line 1, column 38):\nunexpected \";\"\nexpecting letter or digit or \"(\""},
      {"program p: void main() { nop; } programme",
       "\"in.txt\" (line 1, column 41):\nunexpected 'm'\nexpecting end of \"program\""},
      {"program p: void main() { nop; } program",
       "\"in.txt\" (line 1, column 40):\nunexpected end of input\n"
       "expecting end of \"program\" or identifier"},
      {"program p: int x; bool y = true; int f(void, int a, bool b, void) { int l = -3; bool m; nop; }",
       R"(CProg ("p",[],[Prog ("p","f",[IntDecl "x",BoolDef "y" True],[Proc ("int","f",)"
       R"([VoidDecl,IntDecl "a",BoolDecl "b",VoidDecl],[IntDef "l" (-3),BoolDecl "m"],[Nop])])]))"},
      {"int x = -1; bool b = false; program p: void main() { nop; }",
       R"(CProg ("p",[IntDef "x" (-1),BoolDef "b" False],[Prog ("p","main",[],[)"
       R"(Proc ("void","main",[],[],[Nop])])]))"},
      {"int(y);", "\"in.txt\" (line 1, column 4):\nunexpected \"(\"\nexpecting end of \"int\" or identifier"},
      {"int/*c*/x;\nprogram p: void main() { while(c) { nop; } }",
       R"(CProg ("p",[IntDecl "x"],[Prog ("p","main",[],[)"
       R"(Proc ("void","main",[],[],[While (VarName "c") [Nop]])])]))"},
      {"int x=-1;", "\"in.txt\" (line 1, column 6):\nunexpected \"=\"\nexpecting letter or digit or \";\""},
      {"bool b = 1;", "\"in.txt\" (line 1, column 8):\nunexpected \"=\"\nexpecting \";\""},
      {"program p:\tvoid main() {\r\n\tx = 1 }",
       "\"in.txt\" (line 2, column 15):\nunexpected \"}\"\nexpecting operator or \";\""},
      {"program p: void f(int a,) { nop; }",
       "\"in.txt\" (line 1, column 25):\nunexpected \")\"\nexpecting \"void\", \"int\" or \"bool\""},
  };
  // The source is streamed with each mismatch, since many cases expect only a diagnosis.
  for (const auto& c : cases) EXPECT_EQ(parsed(c.source), c.want) << c.source;
}

TEST(Parser, UnboundedIntegers) {
  // The 5000-digit literal is far beyond any machine integer, and the expected values are built
  // with mpz_class. The checks therefore show that the parser keeps a decimal shared initialiser
  // and a hexadecimal expression literal exactly, whatever their length.
  std::string digits(5000, '7');
  digits[0] = '1';
  auto r =
      parseSource("in.txt", "int x = -" + digits + ";\nprogram p: void main() { y = 0x" + digits + "; }");
  ASSERT_NE(r.program, nullptr) << r.diagnosis;
  EXPECT_EQ(*r.program->shared[0]->intVal, mpz_class("-" + digits));
  EXPECT_EQ(*r.program->programs[0]->procs[0]->stmts[0]->expr->intVal, mpz_class(digits, 16));
}

TEST(Parser, NamesKeepTheSourceBytes) {
  // The locale name is copied into a std::string because the pointer setlocale returns may be
  // overwritten by the next setlocale call.
  const char* saved = std::setlocale(LC_ALL, nullptr);
  std::string restore = saved != nullptr ? saved : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  // "é" is a letter; the no-break space separates tokens.
  auto r = parseSource("in.txt", "program p:\xC2\xA0void caf\xC3\xA9() { \xC3\xA9t\xC3\xA9 = 1; }");
  auto bad = parseSource("in.txt", "program p: void main() { x = 1; }\n\xE2\x82\xAC");
  auto sign = parseSource("in.txt", "program p: void main() { \xE2\x82\xAC = 1; }");
  std::setlocale(LC_ALL, restore.c_str());
  ASSERT_NE(r.program, nullptr) << r.diagnosis;
  // The name is compared with the UTF-8 bytes of the source, which the parser keeps as they were
  // written.
  EXPECT_EQ(r.program->programs[0]->procs[0]->name, "caf\xC3\xA9");
  EXPECT_EQ(r.program->programs[0]->procs[0]->stmts[0]->text, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(bad.diagnosis,
            "\"in.txt\" (line 2, column 1):\nunexpected '\\8364'\n"
            "expecting \"bool\", \"int\", \"void\", \"program\" or end of input");
  EXPECT_EQ(sign.diagnosis,
            "\"in.txt\" (line 1, column 26):\nunexpected \"\\8364\"\nexpecting \"int\", \"bool\", \"nop\", "
            "expression, "
            "identifier, \"return\", \"assume\", \"assert\", \"if\", \"atomic\" or \"while\"");
}

// The caught FileFailure carries the source name as path and operation "decode". ADD_FAILURE is
// reached only if parseSource returns without throwing.
TEST(Parser, UndecodableBytesAreAFileFailure) {
  // Under the C locale bytes above 127 are not text.
  const char* saved = std::setlocale(LC_ALL, nullptr);
  std::string restore = saved != nullptr ? saved : "C";
  std::setlocale(LC_ALL, "C");
  try {
    parseSource("in.txt", "program p: void main() { nop; } /* \xC3\xA9 */");
    ADD_FAILURE() << "no failure";
  } catch (const FileFailure& f) {
    EXPECT_EQ(f.path, "in.txt");
    EXPECT_EQ(f.operation, "decode");
    EXPECT_EQ(f.kind, "invalid argument");
    EXPECT_EQ(f.osText, "invalid byte sequence");
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  // Under C.UTF-8 a lead byte with nothing after it at the end of the text is still undecodable.
  EXPECT_THROW(parseSource("in.txt", "program p: void main() { nop; } \xC3"), FileFailure);
  std::setlocale(LC_ALL, restore.c_str());
}

// The text is checked for bytes above 127 several bytes at a time: one is
// found wherever it stands, first, last or between.
TEST(Parser, AByteAbove127IsFoundAtAnyOffset) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  std::string restore = saved != nullptr ? saved : "C";
  std::setlocale(LC_ALL, "C");
  // The text parses cleanly under the C locale, so any throw in the loop below comes only from the
  // one byte that was replaced.
  const std::string text = "program p: void main() { nop; } /* 0123456789abcdef */";
  EXPECT_NE(parseSource("in.txt", text).program, nullptr);
  // Every offset from 0 to size() - 1 gets the byte in turn, so the first byte, the last byte and
  // every position in between are each tested.
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string marked = text;
    marked[at] = '\xC3';
    EXPECT_THROW(parseSource("in.txt", marked), FileFailure) << at;
  }
  std::setlocale(LC_ALL, restore.c_str());
}

TEST(Parser, SequentialStartRule) {
  // The trailing comment and newline after the block are accepted, as they are for the concurrent
  // start rule.
  auto r = parseSeqSource("in.txt", "program q: int g; void main() { nop; } /* c */\n");
  ASSERT_NE(r.program, nullptr) << r.diagnosis;
  EXPECT_EQ(textForm(r.program), R"(Prog ("q","main",[IntDecl "g"],[Proc ("void","main",[],[],[Nop])]))");
  EXPECT_EQ(progname(r.program), "q");
  EXPECT_EQ(procname(r.program->procs[0]), "main");
  EXPECT_EQ(parseSeqSource("s.txt", "int x;").diagnosis,
            "\"s.txt\" (line 1, column 1):\nunexpected \"i\"\nexpecting \"program\"");
  // Text after the block is refused as after the blocks of a whole program;
  // a second block is such text.
  EXPECT_EQ(parseSeqSource("s.txt", "program q: int g; void main() { nop; } junk").diagnosis,
            "\"s.txt\" (line 1, column 40):\nunexpected 'j'\n"
            "expecting \"bool\", \"int\", \"void\" or end of input");
  EXPECT_EQ(parseSeqSource("s.txt", "program q: void main() { nop; }\nprogram r: void main() { nop; }").diagnosis,
            "\"s.txt\" (line 2, column 1):\nunexpected 'p'\n"
            "expecting \"bool\", \"int\", \"void\" or end of input");
}

// Text after the last procedure is refused at its first character, shown
// between single quotes with the escapes of the diagnosis.
TEST(Parser, TextAfterTheLastBlock) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  const std::string restore = saved != nullptr ? saved : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  // The results are collected while C.UTF-8 is in force and compared only after the locale is
  // restored. Inside the single quotes, "'" and "\" are escaped but a double quote is not, and a
  // non-ASCII letter is shown as a decimal escape.
  struct Case {
    const char* after;
    const char* shown;
  } cases[] = {
      {"p", "'p'"},          {"}", "'}'"},       {"\x1A", R"('\SUB')"}, {"\xC3\xA9", R"('\233')"},
      {"'", R"('\'')"}, {"\"", R"('"')"}, {"\\", R"('\\')"},
  };
  std::vector<std::string> got;
  for (const auto& c : cases)
    got.push_back(parsed(std::string("program p: void main() { nop; }\n") + c.after + " more"));
  std::setlocale(LC_ALL, restore.c_str());
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(got[i], std::string("\"in.txt\" (line 2, column 1):\nunexpected ") + cases[i].shown +
                          "\nexpecting \"bool\", \"int\", \"void\", \"program\" or end of input")
        << cases[i].after;
}

// ---- deep input ---------------------------------------------------------------

std::string repeat(std::string_view piece, std::size_t n) {
  // Reserving the full size up front avoids repeated reallocation for the million-piece comment
  // inputs. An n of zero gives an empty string.
  std::string s;
  s.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// Parses on the thread runOnLargeStack provides, whose stack kMaxNesting is sized for. The outcome
// is moved out through the captured reference.
ParseOutcome<ConcProgram> parseDeep(const std::string& source) {
  ParseOutcome<ConcProgram> r;
  runOnLargeStack([&] { r = parseSource("in.txt", source); });
  return r;
}

std::size_t callDepth(const Expr* e) {
  std::size_t d = 0;
  // Follows the first argument for as long as it is a call. The chain stops at any other node,
  // such as a "!" between calls.
  for (; e->kind == Expr::Kind::Call; e = e->args[0]) ++d;
  return d;
}

std::size_t blockDepth(const Stmt* s) {
  std::size_t d = 0;
  // Follows the first statement of each if-body for as long as it is another if.
  for (; s->kind == Stmt::Kind::If; s = s->body[0]) ++d;
  return d;
}

TEST(DeepInput, NestingUpToTheLimitParses) {
  const std::size_t n = kMaxNesting;
  // Parentheses build no node, so 100000 of them around 1 still leave an IntVal at the top.
  auto parens = parseDeep("program p: void main() { x = " + repeat("(", n) + "1" + repeat(")", n) + "; }");
  ASSERT_NE(parens.program, nullptr) << parens.diagnosis.substr(0, 200);
  EXPECT_EQ(parens.program->programs[0]->procs[0]->stmts[0]->expr->kind, Expr::Kind::IntVal);

  auto calls = parseDeep("program p: void main() { x = " + repeat("f(!", n) + "1" + repeat(")", n) + "; }");
  ASSERT_NE(calls.program, nullptr) << calls.diagnosis.substr(0, 200);
  // Each "f(" opens a bracket, but the "!" between calls ends the walk of callDepth after the
  // first call, so the result is 1 even though the nesting is n.
  EXPECT_EQ(callDepth(calls.program->programs[0]->procs[0]->stmts[0]->expr), 1u);

  auto args = parseDeep("program p: void main() { x = " + repeat("f(", n) + "1" + repeat(")", n) + "; }");
  ASSERT_NE(args.program, nullptr) << args.diagnosis.substr(0, 200);
  EXPECT_EQ(callDepth(args.program->programs[0]->procs[0]->stmts[0]->expr), n);

  auto blocks =
      parseDeep("program p: void main() { " + repeat("if (c) { ", n) + "nop;" + repeat(" }", n) + " }");
  ASSERT_NE(blocks.program, nullptr) << blocks.diagnosis.substr(0, 200);
  EXPECT_EQ(blockDepth(blocks.program->programs[0]->procs[0]->stmts[0]), n);

  auto comments =
      parseDeep("program p: void main() { nop; } " + repeat("/*", 1000000) + repeat("*/", 1000000));
  ASSERT_NE(comments.program, nullptr) << comments.diagnosis.substr(0, 200);
}

TEST(DeepInput, DeeperNestingIsRefused) {
  const std::size_t n = kMaxNesting + 1;
  const std::string tooDeep =
      "):\nnesting too deep: more than " + std::to_string(kMaxNesting) + " nested brackets";
  // Refused at the first bracket too many.
  auto parens = parseDeep("program p: void main() { x = " + repeat("(", n) + "1" + repeat(")", n) + "; }");
  // The prefix is 29 columns, so the parentheses start at column 30, and the (n)th one, the first
  // too many, stands at column 29 + n.
  EXPECT_EQ(parens.diagnosis, "\"in.txt\" (line 1, column " + std::to_string(29 + n) + tooDeep);

  auto blocks =
      parseDeep("program p: void main() { " + repeat("while (c) {\n", n) + "nop;" + repeat(" }", n) + " }");
  // Each "while (c) {" is on its own line, so the first brace too many is on line n. It stands at
  // column 11, after the 10 columns of "while (c) ".
  EXPECT_EQ(blocks.diagnosis, "\"in.txt\" (line " + std::to_string(n) + ", column 11" + tooDeep);

  // On a thread with a smaller stack the limit is smaller, in proportion,
  // and the refusal names the limit in force.
  for (std::size_t stack : {std::size_t{256} << 10, std::size_t{4} << 20}) {
    // For 256 KiB and 4 MiB the scaled limit must fall below kMaxNesting, or this loop would test
    // nothing new.
    const std::size_t limit = depthLimitFor(kMaxNesting, stack);
    ASSERT_LT(limit, kMaxNesting);
    ParseOutcome<ConcProgram> fits, beyond;
    runOnLargeStack(
        [&] {
          fits = parseSource("in.txt", "program p: void main() { x = " + repeat("f(", limit) + "1" +
                                           repeat(")", limit) + "; }");
          // The input has no closing brackets, so the refusal must come from reaching the depth
          // limit before the end of the input. The first "(" too many stands at 29 + 2 * (limit +
          // 1) = 31 + 2 * limit.
          beyond = parseSource("in.txt", "program p: void main() { x = " + repeat("f(", n) + "1");
        },
        stack);
    EXPECT_NE(fits.program, nullptr) << stack << ": " << fits.diagnosis.substr(0, 200);
    EXPECT_EQ(beyond.diagnosis, "\"in.txt\" (line 1, column " + std::to_string(31 + 2 * limit) +
                                    "):\nnesting too deep: more than " + std::to_string(limit) + " nested brackets")
        << stack;
  }

  // Deep but broken input still gets the grammar's diagnosis.
  auto open = parseDeep("program p: void main() { x = " + repeat("f(", kMaxNesting / 2));
  // The reported position is the first "(", at column 31, and not the end of the input.
  EXPECT_EQ(open.diagnosis,
            "\"in.txt\" (line 1, column 31):\nunexpected \"(\"\n"
            "expecting letter or digit, operator or \";\"");
  auto comment =
      parseDeep("program p: void main() { nop; } int " + repeat("/*", 100000) + repeat("*/", 99999));
  // The prefix is 36 columns and is followed by 200000 + 199998 characters of comment marks, so
  // the end of input stands at column 36 + 399998 + 1 = 37 + 4 * 100000 - 2.
  EXPECT_EQ(comment.diagnosis, "\"in.txt\" (line 1, column " + std::to_string(37 + 4 * 100000 - 2) +
                                   "):\nunexpected end of input\nexpecting end of comment");
}

// Calls f once the stack has been used down to `target`.
[[gnu::noinline]] void usingStackDownTo(std::uintptr_t target, const std::function<void()>& f) {
  // Each level uses a 1 KiB volatile array, so the recursion consumes stack at a known rate, and
  // the frame cannot be optimised away.
  volatile char pad[1024];
  pad[0] = 0;
  // The stack is taken to grow toward lower addresses: recursion continues while this frame is
  // still above target.
  if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) > target)
    usingStackDownTo(target, f);
  else
    f();
  // Reading pad after the call keeps it live across the recursion, so the recursive call cannot
  // reuse this frame as a tail call.
  pad[1] = pad[0];
}

// A caller may have used most of the stack before parsing: the parser then
// stops where the stack ends instead of running past it, on a stack of any
// size.
TEST(DeepInput, TheParserStopsWhereTheStackEnds) {
  for (std::size_t stack : {std::size_t{256} << 10, std::size_t{4} << 20, std::size_t{64} << 20}) {
    const std::size_t limit = depthLimitFor(kMaxNesting, stack);
    ParseOutcome<ConcProgram> r;
    runOnLargeStack(
        [&] {
          const ThreadStack here = currentStack();
          // The thread's stack must be exactly the requested size, or the floor computed below
          // would not match what the parser sees.
          ASSERT_EQ(here.bytes, stack);
          // Just above the room the parser keeps for its refusal.
          const std::uintptr_t floor = here.low + std::min(std::size_t{1} << 20, stack / 4);
          // With only about 4 KiB left above the floor, even the nesting depthLimitFor allows for
          // this stack size cannot fit.
          usingStackDownTo(floor + (std::size_t{4} << 10), [&] {
            r = parseSource("in.txt", "program p: void main() { x = " + repeat("f(", limit) + "1" +
                                          repeat(")", limit) + "; }");
          });
        },
        stack);
    EXPECT_EQ(r.program, nullptr) << stack;
    const std::string said = "):\nnesting too deep: the stack holds no more than ";
    const auto at = r.diagnosis.find(said);
    ASSERT_NE(at, std::string::npos) << stack << ": " << r.diagnosis.substr(0, 200);
    // The number the refusal states must be below the configured limit, showing the refusal came
    // from the stack running out and not from the nesting limit.
    EXPECT_LT(std::stoul(r.diagnosis.substr(at + said.size())), limit) << stack;
  }
}

// ---- deep expressions ------------------------------------------------------

const Expr* firstValue(const ParseOutcome<ConcProgram>& r) { return r.program->programs[0]->procs[0]->stmts[0]->expr; }

TEST(DeepInput, ExpressionsUpToTheDepthLimitParse) {
  const std::size_t d = kMaxExprDepth;
  // An operator chain nests to the left: each operator one level more.
  auto chain = parseDeep("program p: void main() { x = 1" + repeat("+1", d) + "; }");
  ASSERT_NE(chain.program, nullptr) << chain.diagnosis.substr(0, 200);
  EXPECT_EQ(firstValue(chain)->depth, d);
  EXPECT_EQ(firstValue(chain)->left->depth, d - 1);

  // Calls, "!" and a chain of comparisons joined by "&&" add up.
  const std::size_t calls = 1000, ands = d - calls - 2;
  auto mixed = parseDeep("program p: void main() { x = " + repeat("f(", calls) + "!(a<1" + repeat(" && a<1", ands) +
                         ")" + repeat(")", calls) + "; }");
  ASSERT_NE(mixed.program, nullptr) << mixed.diagnosis.substr(0, 200);
  EXPECT_EQ(firstValue(mixed)->depth, d);
}

// The refusal names the operator, "!" or call that would nest one level too
// deep. The pass without diagnoses and the pass with them refuse at the same
// place, so the diagnosis does not depend on which pass saw it first.
TEST(DeepInput, DeeperExpressionsAreRefusedAlike) {
  const std::size_t d = kMaxExprDepth;
  const std::string tooDeep =
      "):\nexpression too deep: more than " + std::to_string(d) + " operators and calls nested in one another";
  // The body starts at column 26. In the first case, "x = 1" covers columns 26–30 and the (d+1)th
  // "+" stands at 31 + 2d. In the expression-statement case, the bottom "<" already counts one
  // level, so the d-th "&&" is the one too many, at 30 + 7(d - 1).
  const std::string head = "program p: void main() { ";  // 25 columns
  struct Case {
    const char* what;
    std::string body;
    std::size_t column;  // where the refusal stands
  } cases[] = {
      {"assignment, then a syntax error", "x = 1" + repeat("+1", d + 1) + "; x = ;", 26 + 5 + 2 * d},
      {"while condition", "while (1" + repeat("*1", d + 1) + ") { nop; }", 26 + 8 + 2 * d},
      {"expression statement", "a<1" + repeat(" && a<1", d) + ";", 26 + 3 + 7 * (d - 1) + 1},
      {"\"!\"", "assert(!(1" + repeat("-1", d) + "));", 26 + 7},
      {"call argument", "return g(a, f(1" + repeat("==1", d) + "));", 26 + 12},
  };
  for (const auto& c : cases) {
    const std::string text = head + c.body + " }";
    const std::string want = "\"in.txt\" (line 1, column " + std::to_string(c.column) + tooDeep;
    // One Source is shared by both parses, so they see exactly the same decoded text.
    Source src("in.txt", text);
    ParseOutcome<ConcProgram> first, full;
    runOnLargeStack([&] {
      first = parseConcurrent(src);  // the pass without diagnoses refuses it
      full = detail::parseOnePass(src, detail::Pass::WithDiagnoses);
    });
    EXPECT_EQ(first.diagnosis, want) << c.what;
    EXPECT_EQ(full.diagnosis, want) << c.what;
  }

  // A syntax error before the deep expression is what gets reported.
  auto early = parseDeep(head + "x = ; x = 1" + repeat("+1", d + 1) + "; }");
  EXPECT_EQ(early.diagnosis, "\"in.txt\" (line 1, column 30):\nunexpected \";\"\nexpecting expression");
}

}  // namespace
}  // namespace quorvel
