// Differential tests: the parser against a plain second reading of the same
// grammar (reference_grammar_test.h). The reference is first checked
// against the worked examples, then both parsers must give the same tree or
// the same printed diagnosis on hand-picked snippets and on random programs
// and their mutations.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/repr.h"
#include "parser/parser.h"
#include "parser/reference_grammar_test.h"

namespace quorvel {
namespace {

using reftest::parseReference;

// "program" and the tree, or the printed diagnosis.
template <class R>
std::string outcomeText(const R& r) {
  // Takes any result with a `program` pointer and a `diagnosis` string. A null program selects the
  // diagnosis. The "program " prefix is what Differ::check counts as an accepted parse.
  return r.program != nullptr ? "program " + textForm(r.program) : r.diagnosis;
}

// Catches every std::exception from the product parser and turns it into text, so a throw shows up
// as one differing case instead of ending the whole test. Exceptions of other types still
// propagate, and the reference calls are not wrapped.
template <class F>
std::string productText(F parse) {
  try {
    // parse() runs inside this call, so a string_view captured by the lambda is still valid while
    // it is used.
    return outcomeText(parse());
  } catch (const std::exception& e) {
    // The "exception: " prefix never equals a reference outcome that starts with "program ", so
    // any throw is reported as a mismatch.
    return std::string("exception: ") + e.what();
  }
}

// With the start rule `cprog`, and with `prog`.
std::string referenceOutcome(std::string_view source) { return outcomeText(parseReference("in.txt", source)); }
// The captured string_view refers to the caller's text, which outlives the call because
// productText invokes the lambda before it returns.
std::string productOutcome(std::string_view source) {
  return productText([source] { return parseSource("in.txt", source); });
}
// The reference side of the `prog` start rule, used only by SequentialStartRule.
std::string referenceSequential(std::string_view source) {
  return outcomeText(reftest::parseReferenceSequential("in.txt", source));
}
// Same guard as productOutcome, applied to the product's `prog` entry point.
std::string productSequential(std::string_view source) {
  return productText([source] { return parseSeqSource("in.txt", source); });
}

// A source whose block "p" has one procedure "main" with the given body.
std::string inMain(std::string_view body) { return "program p:\nvoid main() { " + std::string(body) + " }"; }

// Shows control characters so that a failing case can be read and copied.
std::string visible(std::string_view text) {
  // Escapes the newline, tab, backslash and double quote, writes other bytes below 32 and DEL as
  // hex, and copies everything else unchanged. So "\r\n" reads as \x0d\n, and bytes of 128 or more
  // pass through raw.
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (static_cast<unsigned char>(c) < 32 || c == 127) {
      char buf[8];
      // "\x" plus two hex digits plus the terminator needs five bytes, which fits the eight-byte
      // buffer.
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// ---- The reference against the worked examples ------------------------------

TEST(ReferenceSelf, WorkedDiagnoses) {
  // Each case pairs a source with the exact text the reference must print for it.
  struct Case {
    const char* source;
    const char* diagnosis;
  } cases[] = {
      {" int x;", "\"in.txt\" (line 1, column 1):\nunexpected \" \"\nexpecting \"int\", \"bool\" or \"program\""},
      {"int if;", "\"in.txt\" (line 1, column 7):\nunexpected reserved word \"if\"\nexpecting letter or digit"},
      {"program p:\nvoid main() { x=-1; }", "\"in.txt\" (line 2, column 18):\nunexpected '-'\nexpecting end of \"=\""},
      {"program p:\nvoid main() { nop;",
       "\"in.txt\" (line 2, column 19):\nunexpected end of input\nexpecting \"nop\", expression, identifier, "
       "\"return\", \"assume\", \"assert\", \"if\", \"atomic\", \"while\" or \"}\""},
      // The start of a file, a partial keyword, a token run into the next.
      {"", "\"in.txt\" (line 1, column 1):\nunexpected end of input\nexpecting \"int\", \"bool\" or \"program\""},
      {"in x;", "\"in.txt\" (line 1, column 1):\nunexpected \" \"\nexpecting \"int\", \"bool\" or \"program\""},
      {"int;", "\"in.txt\" (line 1, column 4):\nunexpected \";\"\nexpecting end of \"int\" or identifier"},
      {"\nint x;", "\"in.txt\" (line 1, column 1):\nunexpected \"\\n\"\nexpecting \"int\", \"bool\" or \"program\""},
  };
  // The reference alone is checked here, so these strings pin its diagnosis format: a quoted file
  // name, the line and column, the unexpected item, then the expected alternatives. visible()
  // makes the empty source and the ones that start with a blank or a newline readable in a
  // failure.
  for (const auto& c : cases) EXPECT_EQ(referenceOutcome(c.source), c.diagnosis) << visible(c.source);
}

// Text after the last procedure of the last block.
TEST(ReferenceSelf, TextAfterTheLastBlock) {
  const std::string head = "int x = 0;\nprogram t1:\nvoid main() { x = 1; }";
  // Expectation list shared by every case where a stray token follows the last procedure.
  const std::string blockOrEnd = "expecting \"bool\", \"int\", \"void\", \"program\" or end of input";
  struct Case {
    std::string tail;
    std::string diagnosis;
  } cases[] = {
      {"\nprogam t2:\nvoid main() { nop; }\n", "\"in.txt\" (line 4, column 1):\nunexpected 'p'\n" + blockOrEnd},
      {"\n}\n", "\"in.txt\" (line 4, column 1):\nunexpected '}'\n" + blockOrEnd},
      {"\nprogramme t2:\n", "\"in.txt\" (line 4, column 9):\nunexpected 'm'\nexpecting end of \"program\""},
      {" x\n", "\"in.txt\" (line 3, column 24):\nunexpected 'x'\n" + blockOrEnd},
      {"}", "\"in.txt\" (line 3, column 23):\nunexpected '}'\n" + blockOrEnd},
      {"\n\t/* a /* b */ */ \r\n", ""},
      {"", ""},
  };
  // An empty expected diagnosis means the source must be accepted. The last two cases show that a
  // nested comment, a carriage return and trailing blanks after the last block are all accepted.
  for (const auto& c : cases) {
    auto r = parseReference("in.txt", head + c.tail);
    EXPECT_EQ(r.diagnosis, c.diagnosis) << visible(c.tail);
    // Checks both fields, so an accepted parse that also carries a diagnosis, or a rejection with
    // an empty one, fails.
    EXPECT_EQ(r.program != nullptr, c.diagnosis.empty()) << visible(c.tail);
  }
}

// Two blocks with one shared variable. t1 has a local declaration and two procedures, so both the
// block layout and the order of procedures are fixed.
TEST(ReferenceSelf, WorkedParse) {
  const char* source =
      "int x = 0;\n"
      "program t1:\n"
      "int r;\n"
      "void main() { r = inc(); assert(r > 0); }\n"
      "int inc() { x = x + 1; return x; }\n"
      "program t2:\n"
      "void main() { x = 0; }";
  // The expected trees are built with the model's constructors and compared through textForm, so
  // the operator enums and literal kinds must match what the reference produces exactly.
  const Proc* t1main = mkProc("void", "main", {}, {},
                              mkList<Stmt>({Assign("r", Call("inc", {})),
                                            Assert(Binary(Binop::Ge, VarName("r"), IntVal(0L)))}));
  const Proc* inc = mkProc("int", "inc", {}, {},
                           mkList<Stmt>({Assign("x", Binary(Binop::Add, VarName("x"), IntVal(1L))), Ret(VarName("x"))}));
  // The block-local `int r;` has no initializer and becomes IntDecl. The shared `int x = 0;`
  // becomes IntDef in CProg below.
  const Program* t1 = Prog("t1", "main", mkList<Var>({IntDecl("r")}), mkList<Proc>({t1main, inc}));
  const Program* t2 =
      Prog("t2", "main", {}, mkList<Proc>({mkProc("void", "main", {}, {}, mkList<Stmt>({Assign("x", IntVal(0L))}))}));
  const ConcProgram* want = CProg("t1", mkList<Var>({IntDef("x", 0)}), mkList<Program>({t1, t2}));
  // Trees are pointers, so they are compared through their text form with the same "program "
  // prefix that referenceOutcome adds.
  EXPECT_EQ(referenceOutcome(source), "program " + textForm(want));
}

// How operators group and how literals read.
TEST(ReferenceSelf, Consequences) {
  // Parses "x = e;" inside main and digs out the right-hand side of the first statement. On a
  // rejection it returns the diagnosis instead, so a failed parse shows that text next to the
  // expected tree.
  auto assigned = [](const char* e) {
    auto r = parseReference("in.txt", inMain(std::string("x = ") + e + ";"));
    return r.program != nullptr ? textForm(r.program->programs[0]->procs[0]->stmts[0]->expr) : r.diagnosis;
  };
  // The same leaf nodes are shared among several expected trees, which is harmless because only
  // their text forms are compared.
  const Expr *a = VarName("a"), *b = VarName("b"), *c = VarName("c");
  // The table pins the reference's grouping: "a - b + c" nests to the right while "a - b - c"
  // nests to the left. A sign joins its literal even across a blank or a comment, so "a - -5" has
  // IntVal(-5). "0x1F" is 31 and "0o17" is 15, and "08" and "007" read as plain decimals 8 and 7.
  struct Case {
    const char* text;
    const Expr* want;
  } cases[] = {
      {"a - b + c", Binary(Binop::Sub, a, Binary(Binop::Add, b, c))},
      {"a * b + c", Binary(Binop::Mult, a, Binary(Binop::Add, b, c))},
      {"a / b * c", Binary(Binop::Div, a, Binary(Binop::Mult, b, c))},
      {"1 + 2 * 3", Binary(Binop::Mult, Binary(Binop::Add, IntVal(1L), IntVal(2L)), IntVal(3L))},
      {"a && b || c", Binary(Binop::And, a, Binary(Binop::Or, b, c))},
      {"a || b && c", Binary(Binop::And, Binary(Binop::Or, a, b), c)},
      {"a < b + 1", Binary(Binop::Le, a, Binary(Binop::Add, b, IntVal(1L)))},
      {"a - b - c", Binary(Binop::Sub, Binary(Binop::Sub, a, b), c)},
      {"!a == b", Binary(Binop::Eq, Unary(Unop::Not, a), b)},
      {"a - -5", Binary(Binop::Sub, a, IntVal(-5L))},
      {"!(!a)", Unary(Unop::Not, Unary(Unop::Not, a))},
      {"0x1F", IntVal(31L)},
      {"0o17", IntVal(15L)},
      {"007", IntVal(7L)},
      {"08", IntVal(8L)},
      {"- 5", IntVal(-5L)},
      {"-/* note */5", IntVal(-5L)},
      {"+5", IntVal(5L)},
      {"??", IntNonDet()},
      {"?", NonDet()},
      {"f(a, g())", Call("f", mkList<Expr>({a, Call("g", {})}))},
  };
  // The case text is streamed on failure, since the expected tree's text alone does not say which
  // row failed.
  for (const auto& k : cases) EXPECT_EQ(assigned(k.text), textForm(k.want)) << k.text;
}

// ---- Hand-picked snippets: both parsers agree ---------------------------------

void expectSameOutcome(const std::string& source) {
  // The product outcome is the first argument and the reference the second. On a mismatch gtest
  // prints both along with the escaped source.
  EXPECT_EQ(productOutcome(source), referenceOutcome(source)) << "source: \"" << visible(source) << "\"";
}

// Each body goes inside main through inMain, which appends " }". So an unclosed block, call or
// comment in a body runs into that brace or into the end of the input.
TEST(ReferenceDiff, StatementSnippets) {
  // The rows cover statement forms, broken signs, literals, operators and comments, keywords used
  // as names, and unusual white space and control bytes. Many rows are deliberately cut off
  // mid-token or mid-statement.
  const char* bodies[] = {
      // if with and without else, followed by various tokens
      "if (c) { x = 1; }",
      "if (c) { x = 1; } else { y = 2; }",
      "if (c) { x = 1; } y = 2;",
      "if (c) { x = 1; } y",
      "if (c) { x = 1; } y;",
      "if (c) { x = 1; } }",
      "if (c) { x = 1; } else x",
      "if (c) { x = 1; } else x;",
      "if (c) { x = 1; } else",
      "if (c) { x = 1; } else {",
      "if (c) { x = 1; } else { }",
      "if (c) { x = 1; } else { y = 2 }",
      "if (c) { x = 1; } elsex = 2;",
      "if (c) { x = 1; }else{ y /* open",
      "if (c) { x = 1; } else if (d) { y = 2; }",
      "if (c) { x = 1; } if",
      "if (c) { x = 1; } nop",
      "if (c) { x = 1; } else { nop; } else { nop; }",
      "if (c) x = 1;",
      "if c { x = 1; }",
      "if (c) { }",
      "if () { nop; }",
      "if (c) { x = 1 }",
      "if (c) { if (d) { x = 1; } else { y = 2; } }",
      "if (c) { if (d) { x = 1; } } else { y; }",
      "if (c) { if (d) { x = 1 } }",
      "if (c) { if (d) { x = 1; } else { y = 2 } }",
      "if (c) { if (d) { if (e) { nop; } else { nop } } }",
      "if (c) { while (d) { atomic { x = 1; } } } else { atomic { if (e) { nop; } } }",
      "while (c) { if (d) { nop; } } else { nop; }",
      "atomic { if (c) { nop; } else }",
      "else x;",
      "else { nop; }",
      "0x;",
      "-;",
      "- ;",
      "-x;",
      "+ /* open",
      "x = 1; 0o;",
      // assignments, integers and signs
      "x=-1;",
      "x = -1;",
      "x = - 5;",
      "x = -x;",
      "x = -;",
      "x = +;",
      "x = -/* c */5;",
      "x = -/* open",
      "x = 0x;",
      "x = 0X1f;",
      "x = 0o8;",
      "x = 0o;",
      "x = 08;",
      "x = 00x1;",
      "x = 12ab;",
      "x = 123456789012345678901234567890;",
      "x = 1",
      "x = ;",
      "x == 1;",
      "x = = 1;",
      // prefix operator
      "!!a;",
      "x = !!a;",
      "x = ! !a;",
      "x = !(!a);",
      "x = !a == b;",
      "x = != 3;",
      "!;",
      "x = a - -5;",
      "x = a--5;",
      "x = a - - 5;",
      "x = a -- 5;",
      // calls
      "f(a,);",
      "f(,a);",
      "f(a b);",
      "f(;",
      "f();",
      "f(a)(b);",
      "x = f(a,);",
      "x = f(g(h(a,)));",
      "x = f(1, (2), g());",
      // statement forms
      "return;",
      "return x;",
      "return x",
      "return(x);",
      "returnx;",
      "{ }",
      "x = 1; { }",
      "assume x;",
      "assume(x)",
      "assume(x);",
      "assert();",
      "nop",
      "nop nop;",
      "nop;;",
      "x;",
      "1;",
      "x y;",
      "(x);",
      "(x;",
      "while (x) { atomic { x = x - 1; } }",
      "while x { nop; }",
      "while (x) nop;",
      "atomic { }",
      "atomic x;",
      "atomic { nop; } nop",
      // comments
      "x = 1; /* open",
      "x = 1 /* open",
      "x = /* c */ 1;",
      "x = 1; /* a /* b */ c */ nop;",
      "x = 1; /*/ */ nop;",
      "x = 1; /* a /* b */ nop;",
      "x = 1; */ nop;",
      // declarations in a body
      "int x = y; x = 1;",
      "int x; x = 1;",
      "int x = 1; bool b = true; nop;",
      "bool b = 1; nop;",
      "int x=-1; nop;",
      "int x = -1; nop;",
      "int;",
      "int if; nop;",
      "int x nop;",
      "nop; int x;",
      // keywords as identifiers and near-keywords
      "if = 1;",
      "nop = 1;",
      "true = 1;",
      "x = while;",
      "If = TRUE;",
      "nopx;",
      "int = 1;",
      "assume = 1;",
      "x = ?a;",
      "x = ??_;",
      "x = ??;",
      "x = ?;",
      "x = ???;",
      "x = true1;",
      "x = f(true, false, ?, ?\?);",
      // binary operators
      "x = a +=1;",
      "x = 1 +;",
      "x = a != b;",
      "x = a <= b >= c;",
      "x = a < = b;",
      "x = a || b && c;",
      "x = a &&;",
      "x = a & b;",
      "x = a | b;",
      "x = a == ;",
      "x = a * b / c - d + e;",
      "x = a =< b;",
      "x = a !== b;",
      "x = a b;",
      "x = (a;",
      "x = (a));",
      // white space characters
      "x\t=\t1;\tnop;",
      "x = 1;\r\nnop;\f\vnop;",
      "x = \t;",
      "x = 1; \x01",
      "x = \x7f;",
      "x = \"a\";",
      "x = 'a';",
      "x = a\\b;",
  };
  // Only agreement is checked; the expected outcome of each body is whatever the reference gives.
  for (const char* b : bodies) expectSameOutcome(inMain(b));
}

// Whole files with no wrapper. They cover an empty file, leading blanks and comments, partial
// keywords, shared declarations, parameter lists, several blocks and stray text after the last
// procedure.
TEST(ReferenceDiff, FileSnippets) {
  const char* sources[] = {
      "",
      " int x;",
      "\nprogram p: void main() { nop; }",
      "/* c */program p: void main() { nop; }",
      "int;",
      "in x;",
      "int if;",
      // a keyword that matches only in part names its first differing character
      "i",
      "in",
      "inx",
      "i\n",
      "b",
      "bo x;",
      "p",
      "prog x",
      "programm p:",
      "int",
      "int x",
      "int x =",
      "int x = ",
      "int x = 0x",
      "int x = - ",
      "bool x = tru;",
      "bool x = true",
      "\tint x;",
      "*/ int x;",
      "intx;",
      "int x",
      "int x;",
      "int x; bool y = false; int z = 0x10;",
      "int x = y; program p: void main() { nop; }",
      "int x; program p: void main() { nop; }",
      "bool b = 1; program p: void main() { nop; }",
      "program p:\nvoid main() { nop; }",
      "program p:\nvoid main() { nop; } }",
      "program p:\nvoid main() { nop; } garbage here",
      "program p:\nvoid main() { nop; } int x;",
      "program p:\nvoid main() { nop; } int",
      "program p:\nvoid main() { nop; } void",
      "program p:\nvoid main() { nop; } program",
      "program p:\nvoid main() { nop; } program q:",
      "program p:\nvoid main() { nop; } programx",
      "program p:\nvoid main() { nop; } intx",
      "program p:\nvoid main() { nop; } int f() { return 1; } bool",
      "program p:\nvoid main() { nop; } /* open",
      "program p:\nvoid main() { nop; }/* open",
      "program p:\nint x; int f() { nop; }",
      "program p:\nint x = 1; int f() { nop; }",
      "program p:\nint x = y; int f() { nop; }",
      "program p:\nbool x; bool f() { nop; }",
      "program p:\nint x int f() { nop; }",
      "program p:\nvoid main(void, int x) { nop; }",
      "program p:\nvoid main(void void) { nop; }",
      "program p:\nvoid main(void, void) { nop; }",
      "program p:\nvoid main(int) { nop; }",
      "program p:\nvoid main(,) { nop; }",
      "program p:\nvoid main(int x,) { nop; }",
      "program p:\nvoid main(voidx) { nop; }",
      "program p:\nvoid main(bool b = true) { nop; }",
      "program p void main() { nop; }",
      "program:",
      "program p:",
      "program p:\n",
      "program if: void main() { nop; }",
      "program p:\nvoid main() { nop; }\nprogram q:\nint f() { return 1; }",
      "program p:\nvoid main() { nop; }\nprogram q:\nint f() { return 1 }",
      "program p:\nmain() { nop; }",
      "program p:\nvoid main() nop;",
      "program p:\nvoid main { nop; }",
      "program p:\nvoid () { nop; }",
      "program p:\n\tvoid main() {\tx = ;}",
      "program p:\r\nvoid main() {\r\n x = ;}",
      "program p:\nvoid main() { int x; bool y = true; x = 1; }",
      "program p:\nvoid main() { int x; }",
      "program p:\nvoid main() { }",
      "int x;\n\nprogram p:\nvoid main() { nop; }\n\n",
      // Text after the last procedure: a procedure or block that fails
      // without consuming, and the end of the input that is not there.
      "program p:\nvoid main() { nop; } progam q:",
      "program p:\nvoid main() { nop; } programme q:",
      "program p:\nvoid main() { nop; } booleans",
      "program p:\nvoid main() { nop; }\n\t/* c */ x",
      "program p:\nvoid main() { nop; }x",
      "program p:\nvoid main() { nop; }\n/* c */ \n",
      "program p:\nvoid main() { nop; } int f() { return 1; } }",
      "program p:\nvoid main() { nop; }\nprogram q:\nvoid main() { nop; } }",
      "program p:\nvoid main() { nop; }\nprogram q:\nvoid main() { nop; } int f() { return 1; } ;",
      "program p:\nvoid main() { nop; } *",
      "program p:\nvoid main() { nop; } */",
      "program p:\nvoid main() { nop; } \x1a",
      "program p:\nvoid main() { nop; } '",
      "program p:\nvoid main() { nop; } \"",
      "program p:\nvoid main() { nop; } \\",
  };
  // Agreement on each source, reported with the escaped source text.
  for (const char* s : sources) expectSameOutcome(s);
}

// The start rule `prog` ends at the end of the input too.
TEST(ReferenceDiff, SequentialStartRule) {
  // Includes shapes that `cprog` accepts, such as a shared declaration before the block or a
  // second block, so the two parsers are compared on how `prog` treats them.
  const char* sources[] = {
      "program p:\nvoid main() { nop; }",
      "program p:\nint g; void main() { nop; }\n/* c */\n",
      "program p:\nvoid main() { nop; } int f() { return 1; } x",
      "program p:\nvoid main() { nop; }\nprogram q:\nvoid main() { nop; }",
      "program p:\nvoid main() { nop; } programme",
      "program p:\nvoid main() { nop; } }",
      "program p:\nvoid main() { nop; } int",
      "int x; program p:\nvoid main() { nop; }",
      "",
  };
  // Compares the two `prog` entry points, with the product wrapped so that an exception becomes a
  // mismatch.
  for (const char* s : sources)
    EXPECT_EQ(productSequential(s), referenceSequential(s)) << "source: \"" << visible(s) << "\"";
}

// ---- Random programs and their mutations --------------------------------------

class Generator {
 public:
  // A fixed seed gives the same sequence of programs and mutations on every run, so a reported
  // source can be reproduced.
  explicit Generator(unsigned seed) : rng_(seed) {}

  // Returns tokens rather than text, so that mutate() can edit whole tokens and join() can vary
  // the spacing later. toks_ is cleared first because every helper appends to it.
  std::vector<std::string> program() {
    toks_.clear();
    // Zero to two shared declarations, then one or two blocks, each with zero to two declarations
    // and one or two procedures. Names are drawn freely, so a block may lack "main" or repeat a
    // name.
    int shared = pick(3);
    for (int i = 0; i < shared; ++i) decl(true);
    int blocks = 1 + pick(2);
    for (int b = 0; b < blocks; ++b) {
      emit("program", name(), ":");
      int decls = pick(3);
      for (int i = 0; i < decls; ++i) decl(true);
      int procs = 1 + pick(2);
      for (int p = 0; p < procs; ++p) proc();
    }
    // One program in four gets a stray trailing token, so the unmutated programs include
    // rejections as well.
    if (pick(4) == 0) emit(oneOf({"}", "x", "garbage", ";", "*/"}));
    return toks_;
  }

  // A random token of the language, or a near-miss of one.
  std::string anyToken() {
    // Along with real tokens, the list has near-misses such as "nopx" and "12ab", bare and
    // unclosed comment marks, and multi-token prefixes like "if (x) {". One insertion can
    // therefore open a whole construct.
    static const std::vector<std::string> kTokens = {
        "program", "void", "int", "bool", "if", "else", "while", "atomic", "nop", "return", "assume", "assert",
        "true", "false", "?", "??", "(", ")", "{", "}", ";", ",", ":", "=", "==", "!=", "!", "+", "-", "*",
        "/", "<", ">", "<=", ">=", "&&", "||", "x", "f", "0", "7", "-1", "0x1F", "0o7", "0x", "/*", "*/",
        "/* c */", "If", "nopx", "intx", "_", "&", "|", "12ab", "- 5", "else {", "} else", "/* open", "elsex", "?x",
        "!!", "-x", "if (x) {", "while (x) {", "atomic {", "x =", "f(", "\t"};
    // Uniform over the list; no token string here is empty, and join() depends on that.
    return kTokens[pick(static_cast<int>(kTokens.size()))];
  }

  // Joins tokens with mostly blanks, sometimes nothing, a line break, a
  // tab or a comment.
  std::string join(const std::vector<std::string>& toks) {
    // Of the 20 values of r, 13 give a blank, 2 a newline, and 1 each a tab, a nested comment and
    // a newline with indentation. r = 18 always joins tokens directly, even "int" and "x" into
    // "intx". r = 19 joins them only when at least one side cannot run into the other, and
    // otherwise puts a blank.
    std::string out;
    for (std::size_t i = 0; i < toks.size(); ++i) {
      // out is non-empty here because the previous token was appended and tokens are never empty,
      // so out.back() is defined.
      if (i > 0) {
        int r = pick(20);
        if (r < 13) {
          out += ' ';
        } else if (r < 15) {
          out += '\n';
        } else if (r < 16) {
          out += '\t';
        } else if (r < 17) {
          out += " /* c /* d */ */ ";
        } else if (r < 18) {
          out += "\n  ";
        } else if (r < 19 || !(glues(out.back()) && glues(toks[i].front()))) {
          // Nothing between: tokens that cannot run together, and now and
          // then tokens that do.
        } else {
          out += ' ';
        }
      }
      out += toks[i];
    }
    return out;
  }

  // Takes the tokens by value, so the caller's list stays unchanged and is reused for each of its
  // mutations.
  std::string mutate(std::vector<std::string> toks) {
    // One or two token edits: a deletion, an insertion or a replacement with equal odds. A
    // deletion or replacement on an empty list does nothing, and an insertion may go at the end,
    // since the position range is size + 1.
    int changes = 1 + pick(2);
    for (int c = 0; c < changes; ++c) {
      int kind = pick(3);
      if (kind == 0 && !toks.empty()) {
        toks.erase(toks.begin() + pick(static_cast<int>(toks.size())));
      } else if (kind == 1) {
        toks.insert(toks.begin() + pick(static_cast<int>(toks.size()) + 1), anyToken());
      } else if (!toks.empty()) {
        toks[pick(static_cast<int>(toks.size()))] = anyToken();
      }
    }
    std::string text = join(toks);
    // Zero to two character edits on the joined text. The fourth kind cuts the text at `at`, so a
    // mutation can end mid-token or mid-comment.
    int charChanges = pick(3);
    // The loop stops once the text is empty, because pick(0) would ask for the empty range [0,
    // -1].
    for (int c = 0; c < charChanges && !text.empty(); ++c) {
      int at = pick(static_cast<int>(text.size()));
      int kind = pick(4);
      // Characters chosen to break tokens: identifier and digit characters, white space including
      // the carriage return, punctuation, quotes, the backslash, and two control bytes.
      static const std::string kChars = "abxy_019 \t\n\r;,:(){}=!<>&|+-*/?\"'\\\x01\x7f";
      char ch = kChars[pick(static_cast<int>(kChars.size()))];
      if (kind == 0) {
        text.erase(at, 1);
      } else if (kind == 1) {
        text.insert(text.begin() + at, ch);
      } else if (kind == 2) {
        text[at] = ch;
      } else {
        text.resize(at);
      }
    }
    return text;
  }

 private:
  // Uniform in [0, n - 1]; n must be at least 1. A new distribution is made on each call, so all
  // random state lives in rng_.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Picks one element uniformly and converts it to std::string.
  std::string oneOf(std::initializer_list<const char*> xs) { return *(xs.begin() + pick(static_cast<int>(xs.size()))); }
  // True for characters that can form a longer token together with a neighbour: identifier
  // characters and operator characters. The unsigned char cast keeps isalnum defined for bytes
  // above 127.
  static bool glues(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || std::string_view("!&|=<>*/-+?").find(c) != std::string_view::npos; }

  // The fold expression appends the arguments in order, so emit("int", name(), ";") gives three
  // tokens.
  template <class... S>
  void emit(S... s) {
    (toks_.push_back(std::string(s)), ...);
  }
  // Includes "main", a capitalised keyword and a keyword with a suffix, so names near keywords
  // appear in otherwise valid programs.
  std::string name() { return oneOf({"x", "y", "t1", "main", "f", "g_2", "If", "nopx"}); }
  // Covers signs, leading zeros, hex, octal, "08", and a value too large for 64 bits.
  std::string intLit() { return oneOf({"0", "1", "42", "-3", "+4", "007", "0x1F", "0o17", "08", "99999999999999999999"}); }

  // With allowDef, four equally likely forms, two of them with initializers; without it, only the
  // two plain declarations. Each form ends with ";".
  void decl(bool allowDef) {
    int k = pick(allowDef ? 4 : 2);
    if (k == 0) emit("int", name());
    if (k == 1) emit("bool", name());
    if (k == 2) emit("int", name(), "=", intLit());
    if (k == 3) emit("bool", name(), "=", oneOf({"true", "false"}));
    emit(";");
  }

  // Any of three return types and any name. Zero to two parameters, where "void" can appear in any
  // position and together with named parameters, e.g. "(void, int x)".
  void proc() {
    emit(oneOf({"void", "int", "bool"}), name(), "(");
    int params = pick(3);
    for (int i = 0; i < params; ++i) {
      if (i > 0) emit(",");
      int k = pick(3);
      if (k == 0) emit("void");
      if (k == 1) emit("int", name());
      if (k == 2) emit("bool", name());
    }
    emit(")", "{");
    // One procedure in three gets exactly one local declaration, placed before the statements.
    int locals = pick(3) == 0 ? 1 : 0;
    for (int i = 0; i < locals; ++i) decl(true);
    stmts(0);
    emit("}");
  }

  // One to three statements at the top of a body, one or two inside nested blocks.
  void stmts(int depth) {
    int n = 1 + pick(depth == 0 ? 3 : 2);
    for (int i = 0; i < n; ++i) stmt(depth);
  }

  // Raises the depth for the statements inside, which is what ends the nesting.
  void block(int depth) {
    emit("{");
    stmts(depth + 1);
    emit("}");
  }

  // At depth 2 or more only the six simple forms are drawn, so compound statements nest at most
  // two blocks deep. Cases 6 and 7 make "if" twice as likely, and cases 2 and 5 make assignment
  // twice as likely. "return" always carries an expression.
  void stmt(int depth) {
    int k = pick(depth >= 2 ? 6 : 10);
    switch (k) {
      case 0: emit("nop", ";"); break;
      case 1: expr(0), emit(";"); break;
      case 2: emit(name(), "="), expr(0), emit(";"); break;
      case 3: emit("return"), expr(0), emit(";"); break;
      case 4: emit(oneOf({"assume", "assert"}), "("), expr(0), emit(")", ";"); break;
      case 5: emit(name(), "="), expr(0), emit(";"); break;
      case 6:
      case 7:
        emit("if", "("), expr(0), emit(")");
        block(depth);
        // Half of the if statements get an else with its own block at the same depth.
        if (pick(2) == 0) emit("else"), block(depth);
        break;
      case 8: emit("atomic"), block(depth); break;
      default: emit("while", "("), expr(0), emit(")"), block(depth); break;
    }
  }

  // At depth 2 or more only leaves are drawn, and every compound form raises the depth, so
  // expressions stay shallow. Binary operands are not parenthesized, so chains such as "a - b + c"
  // test grouping.
  void expr(int depth) {
    int k = pick(depth >= 2 ? 4 : 8);
    switch (k) {
      case 0: emit(name()); break;
      case 1: emit(intLit()); break;
      case 2: emit(oneOf({"true", "false", "?", "??"})); break;
      case 3: emit(name()); break;
      case 4: emit("("), expr(depth + 1), emit(")"); break;
      // The operand of "!" is drawn at depth 2 and is always a leaf, giving "!a" or "!42" and
      // never "!(…)".
      case 5: emit("!"), expr(2); break;
      case 6: {
        emit(name(), "(");
        int args = pick(3);
        for (int i = 0; i < args; ++i) {
          if (i > 0) emit(",");
          expr(depth + 1);
        }
        emit(")");
        break;
      }
      default:
        expr(depth + 1);
        emit(oneOf({"+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!=", "||", "&&"}));
        expr(depth + 1);
        break;
    }
  }

  // The only random state of the generator; every pick draws from it, so the order of calls
  // determines the output.
  std::mt19937 rng_;
  // Tokens of the program being built, filled by emit and returned by program().
  std::vector<std::string> toks_;
};

// Runs both parsers on many sources and keeps the first mismatches for one
// report, so that one run shows several faults at once.
class Differ {
 public:
  // Runs the reference first and counts as accepted each case whose reference outcome starts with
  // "program ". Every mismatch is counted, but only the first kMaxReported get source and both
  // outcomes written to the report.
  void check(const std::string& source) {
    ++cases_;
    std::string want = referenceOutcome(source);
    std::string got = productOutcome(source);
    if (want.starts_with("program ")) ++accepted_;
    if (want == got) return;
    if (++mismatches_ <= kMaxReported)
      report_ << "source: \"" << visible(source) << "\"\n  reference: " << visible(want) << "\n  product:   "
              << visible(got) << "\n";
  }
  // Number of sources the reference accepted, for tests that require enough valid input.
  int accepted() const { return accepted_; }
  int cases() const { return cases_; }
  void expectNoMismatch() const {
    // Fails once for the whole batch, with the total count and the collected report, instead of
    // once per case.
    EXPECT_EQ(mismatches_, 0) << mismatches_ << " of " << cases_ << " cases differ:\n" << report_.str();
  }

 private:
  // Caps the report length; mismatches past this count still count toward the total.
  static constexpr int kMaxReported = 20;
  int cases_ = 0, accepted_ = 0, mismatches_ = 0;
  std::ostringstream report_;
};

// 400 programs, each checked as generated and with six mutations, for 2800 sources in all.
TEST(ReferenceDiff, RandomProgramsAndMutations) {
  // Fixed seed so that a failing source shows up again on the next run.
  Generator gen(20261214);
  const int kPrograms = 400;
  const int kMutationsEach = 6;
  Differ differ;
  for (int p = 0; p < kPrograms; ++p) {
    std::vector<std::string> toks = gen.program();
    differ.check(gen.join(toks));
    for (int m = 0; m < kMutationsEach; ++m) differ.check(gen.mutate(toks));
  }
  // Most unmutated programs parse, so both outcomes get exercised.
  EXPECT_GT(differ.accepted(), kPrograms / 2) << differ.cases() << " cases";
  // Any mismatch among all checked sources fails here with the collected report.
  differ.expectNoMismatch();
}

// Statements nested five deep (if with and without else, while, atomic),
// with one fault put in at a random place: the double reading of "if" and
// the diagnosis of an inner statement are where a faster parser can drift.
TEST(ReferenceDiff, DeepNestingWithOneFault) {
  // Its own fixed-seed engine, separate from Generator, so this test's sources do not depend on
  // other tests.
  std::mt19937 rng(7);
  auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // std::function lets the lambda call itself. block captures depth by reference and recurses with
  // depth - 1.
  std::function<std::string(int)> stmt = [&](int depth) -> std::string {
    auto block = [&] {
      std::string b = "{";
      for (int n = 1 + pick(2); n > 0; --n) b += " " + stmt(depth - 1);
      return b + " }";
    };
    // At depth 0 only the three simple statements are drawn. Above that, if-else takes two of the
    // eight choices, so it is twice as likely as each other form. stmt(5) reaches at most five
    // nested blocks.
    switch (pick(depth > 0 ? 8 : 3)) {
      case 0: return "x = 1;";
      case 1: return "f(a);";
      case 2: return "nop;";
      case 3: return "if (c) " + block();
      case 4: return "while (c) " + block();
      case 5: return "atomic " + block();
      default: {
        std::string s = "if (c) " + block();
        return s + " else " + block();
      }
    }
  };
  // The empty string leaves the source unchanged even when an insertion is drawn. " if" brings its
  // own leading blank, and "- " a trailing one.
  const char* const faults[] = {"", "x", ";", "}", "{", "else", "else {", "/*", "(", "=", " if", "- "};
  Differ differ;
  for (int i = 0; i < 800; ++i) {
    std::string src = "program p:\nvoid main() { " + stmt(5) + " }";
    // The header makes the source non-empty, so at is always a valid index.
    std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(src.size())));
    // One in four sources stays whole. The others lose one character, get a fault inserted, or are
    // cut at `at`.
    switch (pick(4)) {
      case 0: src.erase(at, 1); break;
      case 1: src.insert(at, faults[pick(std::size(faults))]); break;
      case 2: src.resize(at); break;
      default: break;
    }
    differ.check(src);
  }
  differ.expectNoMismatch();
}

// Short runs of tokens or characters with no grammar at all, mostly inside
// a procedure body.
TEST(ReferenceDiff, TokenAndCharacterSoup) {
  // Fixed seed 99 for reproducible soup.
  std::mt19937 rng(99);
  auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const std::vector<std::string> toks = {"if", "(", ")", "{", "}", "else", "x", "=", ";", "nop", "while",
                                         "atomic", "1", "-", "!", "f", ",", "return", "assume", "int", "bool",
                                         "y", "==", "+", "&&", "?", "??", "/*", "*/", " ", "\n", "-1", "0x", "true"};
  const std::string chars = "ifelsxy(){};=!-+,01 \n\t/*?<>&|_";
  Differ differ;
  for (int i = 0; i < 4000; ++i) {
    std::string body;
    // One run in three is built from single characters; the rest are built from tokens.
    bool charMode = pick(3) == 0;
    for (int n = 1 + pick(25); n > 0; --n) {
      if (charMode) {
        body += chars[pick(static_cast<int>(chars.size()))];
      } else {
        body += toks[pick(static_cast<int>(toks.size()))];
        // Two tokens in three are followed by a blank; the rest run into the next token.
        if (pick(3) != 0) body += ' ';
      }
    }
    // One source in four is the bare soup as a whole file. The rest go inside main, and half of
    // those lack the closing brace.
    differ.check(pick(4) == 0 ? body : "program p:\nvoid main() { " + body + (pick(2) != 0 ? " }" : ""));
  }
  differ.expectNoMismatch();
}

// Every ASCII character where an operand is expected, and before the first
// token of a file.
TEST(ReferenceDiff, EveryAsciiCharacter) {
  // For each of the 128 codes, including NUL, the character is placed where an operand is
  // expected, before the first token, after an expression that lacks its ";", directly after
  // main's closing brace, and at the start of a line after the last procedure.
  Differ differ;
  for (int c = 0; c < 128; ++c) {
    differ.check(inMain(std::string("x = ") + static_cast<char>(c) + ";"));
    // std::string(1, c) keeps a NUL byte as part of the text instead of ending it.
    differ.check(std::string(1, static_cast<char>(c)) + "int x;");
    differ.check(inMain(std::string("x = 1 ") + static_cast<char>(c)));
    differ.check(inMain("nop;") + static_cast<char>(c));
    differ.check(inMain("nop;") + "\n" + static_cast<char>(c) + " x");
  }
  differ.expectNoMismatch();
}

// Names and runs of white space of every length up to well past sixteen
// characters, which the lexer reads in blocks, in every kind of place; and
// the same text cut short at every character, so that they run into the
// end of the input.
TEST(ReferenceDiff, LongNamesAndGaps) {
  // Name prefixes of 1 to 40 characters all begin with a letter, and beyond ten characters they
  // run into "_" and digits.
  const std::string letters = "abcdefghijklmnopqrstuvwxyz_0123456789ABCDEFGHIJKLMN";
  // The gap cycles through space, tab, newline, vertical tab, form feed and carriage return; for n
  // = 3 it is " \t\n".
  const std::string blanks = " \t\n \v\f\r  ";
  Differ differ;
  for (std::size_t n = 1; n <= 40; ++n) {
    const std::string name = letters.substr(0, n);
    std::string gap;
    for (std::size_t i = 0; i < n; ++i) gap += blanks[i % blanks.size()];
    // Alternates the keyword with the length, so both "while" and "return" are followed by a gap
    // and "(name)".
    const std::string keyword = n % 2 == 0 ? "while" : "return";
    // The name and the gap appear on both sides of "=", in a sum, and around a call argument.
    differ.check(inMain(name + gap + "=" + gap + name + gap + "+" + name + "(" + gap + name + gap + ");"));
    // A call, then the keyword with "(name)" and no ";" or block after it, so the unfinished
    // statement runs into main's closing brace.
    differ.check(inMain(name + "(" + name + gap + "," + gap + "1);" + gap + keyword + gap + "(" + name + ")"));
    // A whole file with a shared declaration, a block and a procedure, and gaps between tokens.
    // "12;program" has no gap, so the keyword follows the semicolon directly.
    differ.check("int" + gap + name + gap + "=" + gap + "12;program" + gap + name + ":" + gap + "void " + name +
                 "(){" + gap + "nop;" + gap + "}" + gap);
  }
  // A single line with two 51-character names, long runs of blanks and tabs, and two newlines,
  // used for the cuts below.
  const std::string text = inMain("x = " + letters + "   \t\t   \n\n      + " + letters + "(1);");
  // Every prefix from the empty string to the full text, so each name, run and token is cut at
  // every position and meets the end of the input.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) differ.check(text.substr(0, cut));
  // Any difference on either the length sweep or the prefix cuts fails here with the collected
  // report.
  differ.expectNoMismatch();
}

}  // namespace
}  // namespace quorvel
