/*
 * Turns a sequential program model into a C file for CPROVER checkers. Leaf functions write
 * expressions, tests and declarations. StmtPrinterCP, built on the shared StmtPrinter, puts a
 * Boolean draw line above a statement that needs one, then writes the statement itself, with
 * nested bodies two blanks deeper. transProgCP makes both of its refusals, a wrong count of main
 * procedures and a goto error found by the scan, before it writes anything. It then writes a fixed
 * head, the globals, prototypes, the other procedures and main last. A GotoErrStmt met while
 * printing also throws.
 */
#include "backends/cprover.h"

#include <utility>

#include "backends/common.h"
#include "model/generated_names.h"
#include "base/failure.h"

namespace quorvel::cprover {

using namespace writers;

namespace {

// C has no `bool` without a header.
std::string_view typeCP(std::string_view type) { return type == "bool" ? std::string_view("_Bool") : type; }

// Throws a ProgramFailure naming the C writer and a goto-error statement; the scan check in
// transProgCP and bare both refuse through here.
[[noreturn]] void noGotoErrCP() { noText("C", "goto-error statement"); }

// Assigns a fresh nondet_bool() to the kBNonDet variable, which each NonDet of the next statement
// reads as (kBNonDet==1). As the tests show, the line ends with its own line break.
void drawLineCP(Writer& out, std::int64_t n) { drawLine(out, n, names::kBNonDet, "nondet_bool"); }

// The base class's stmt and join call back into draw and bare here through self().
class StmtPrinterCP : public StmtPrinter<StmtPrinterCP> {
 public:
  using StmtPrinter::StmtPrinter;

  void draw(std::int64_t n) { drawLineCP(out_, n); }
  void bare(std::int64_t n, const Stmt* s);

  // The statements of a block one level in, and the indentation of the
  // line that closes it.
  void blockBody(std::int64_t n, Stmts list) {
    // An empty list writes nothing here, so the block still has one empty line between its braces.
    join(n + 2, list);
    out_.put('\n');
    indCP(out_, n);
  }
};

// The header line shared by the definition and the prototype.
void procHeaderCP(Writer& out, const Proc* p) {
  // The parameter list is written as given, with no void added: a procedure f without parameters
  // gives "void f()". Parameters are declared at indentation 0.
  out.put(typeCP(p->type)).put(' ').put(p->name).put('(');
  putJoined(out, p->params, ", ", [&](const Var* q) { transDeclCP(out, 0, q); });
  out.put(')');
}

}  // namespace

// ---- Leaf operations -------------------------------------------------------

std::string_view transBoolCP(bool b) { return b ? "1" : "0"; }

void indCP(Writer& out, std::int64_t n) { indent(out, n); }
std::string indCP(std::int64_t n) { return indent(n); }

std::string parCP(const Expr* e, std::string_view text) { return parenthesized(e, text); }

bool nonDetExprCP(const Expr* e) { return hasBoolDraw(e); }

bool nonDetStmtCP(const Stmt* s) { return needsDrawLine(s); }

void transExprCP(Writer& out, const Expr* e) {
  // Variables, integers, Booleans as 1 or 0, negations, calls and nondet_int() are written the way
  // both syntaxes share; only NonDet and Binary are left for the code below.
  if (putCommonExpr(out, e, transBoolCP, [&](const Expr* x) { transExprCP(out, x); })) return;
  if (e->kind == Expr::Kind::NonDet) {
    // Every NonDet in one statement reads the same variable, so And(NonDet, NonDet) compares one
    // drawn value twice.
    out.put('(').put(names::kBNonDet).put("==1)");
    return;
  }
  // The operands of && and || are tests; a bare variable becomes (v==1).
  bool logical = e->binop == Binop::And || e->binop == Binop::Or;
  // An operand is wrapped only when it is itself a Binary, whatever the precedence. Add(x, Mult(y,
  // z)) gives "x + (y * z)", and And(Not(ret), Or(a, b)) gives "!(ret) && ((a==1) || (b==1))".
  auto operand = [&](const Expr* x) {
    parCP(out, x, [&](Writer& w) {
      if (logical)
        transCondCP(w, x);
      else
        transExprCP(w, x);
    });
  };
  operand(e->left);
  out.put(binopText(e->binop));
  operand(e->right);
}
std::string transExprCP(const Expr* e) {
  return toText([&](Writer& out) { transExprCP(out, e); });
}

void transCondCP(Writer& out, const Expr* e) {
  // Only a variable at the top of a test is compared with 1. One under a negation or inside a
  // comparison stays bare, so Not(ret) gives "!(ret)".
  if (e->kind == Expr::Kind::VarName) {
    out.put('(').put(e->name).put("==1)");
    return;
  }
  transExprCP(out, e);
}
std::string transCondCP(const Expr* e) {
  return toText([&](Writer& out) { transCondCP(out, e); });
}

void transDeclCP(Writer& out, std::int64_t n, const Var* v) {
  // The indentation comes first for every kind, so a HopDecl writes only blanks. No kind writes
  // the closing ';', which callers add.
  indCP(out, n);
  switch (v->kind) {
    case Var::Kind::IntDecl:
      out.put("int ").put(v->text);
      return;
    case Var::Kind::BoolDecl:
      out.put("_Bool ").put(v->text);
      return;
    case Var::Kind::IntDef:
      out.put("int ").put(v->text).put(" = ").put(*v->intVal);
      return;
    case Var::Kind::BoolDef:
      out.put("_Bool ").put(v->text).put(" = ").put(transBoolCP(v->boolVal));
      return;
    case Var::Kind::VoidDecl:
      out.put("void");
      return;
    case Var::Kind::CommentDecl:
      out.put("//--  ").put(v->text);
      return;
    case Var::Kind::HopDecl:
      return;
  }
}
std::string transDeclCP(std::int64_t n, const Var* v) {
  return toText([&](Writer& out) { transDeclCP(out, n, v); });
}

std::string_view moduleNonDetCP() {
  return "//-- Boolean non deterministic function definition.\n"
         "_Bool nondet_bool(void);\n"
         "int nondet_int(void);";
}

// An Assume statement calls this function with its test; a false argument ends the run through
// exit(1).
std::string_view moduleAssumeCP() {
  return "//-- Assume function.\n"
         "void assume(_Bool bVal) {\n"
         "  if (!bVal) {\n"
         "    exit(1);\n"
         "  } else {\n"
         "    return;\n"
         "  }\n"
         "}";
}

// The name must match exactly. A count of zero, two or more throws, with the count at the end of
// the message.
MainSplitCP isolateMainCP(Procs procs) {
  ProcSplit split = splitByName(procs, "main");
  if (split.count != 1)
    throw ProgramFailure("the C writer needs exactly one procedure named \"main\"; the program has " +
                         std::to_string(split.count));
  return {split.named, std::move(split.others)};
}

bool hasNameCP(std::string_view name, const Proc* p) { return p->name == name; }

// ---- Statements, procedures, file ------------------------------------------

void StmtPrinterCP::bare(std::int64_t n, const Stmt* s) {
  // Every kind begins with the indentation, so a HopStmt writes only blanks and each block indents
  // its closing line itself.
  Writer& out = out_;
  indCP(out, n);
  switch (s->kind) {
    case Stmt::Kind::Nop:
      out.put("/*Skip!*/");
      return;
    case Stmt::Kind::Assign:
      out.put(s->text).put(" = ");
      transExprCP(out, s->expr);
      out.put(';');
      return;
    case Stmt::Kind::If:
      out.put("if (");
      transCondCP(out, s->expr);
      out.put(") {\n");
      blockBody(n, s->body);
      // isNoElse tells a missing else apart from an empty one: an empty else list still writes "}
      // else {", an empty line and a closing brace.
      if (isNoElse(s->elseBody)) {
        out.put('}');
        return;
      }
      out.put("} else {\n");
      blockBody(n, s->elseBody);
      out.put('}');
      return;
    case Stmt::Kind::While:
      out.put("while (");
      transCondCP(out, s->expr);
      out.put(") {\n");
      // The body is written here rather than by blockBody, so the redraw below can go between the
      // last body line and the closing brace.
      join(n + 2, s->body);
      out.put('\n');
      // The condition is tested again after each round: draw it afresh.
      if (hasBoolDraw(s->expr)) drawLineCP(out, n + 2);
      indCP(out, n);
      out.put('}');
      return;
    case Stmt::Kind::Ret:
      out.put("return ");
      transExprCP(out, s->expr);
      out.put(';');
      return;
    case Stmt::Kind::Assume:
      // Assume takes a test, as in assume((flag==1)); Assert below takes a plain expression, as in
      // assert(flag).
      out.put("assume(");
      transCondCP(out, s->expr);
      out.put(");");
      return;
    case Stmt::Kind::Assert:
      out.put("assert(");
      transExprCP(out, s->expr);
      out.put(");");
      return;
    case Stmt::Kind::Exp:
      // Only a call is kept as an expression statement; any other expression, even one holding a
      // NonDet, is written as a skip.
      if (s->expr->kind == Expr::Kind::Call) {
        transExprCP(out, s->expr);
        out.put(';');
      } else {
        out.put("/*Skip!*/;");
      }
      return;
    case Stmt::Kind::CommentStmt:
      out.put("//-- ").put(s->text);
      return;
    case Stmt::Kind::HopStmt:
      return;
    case Stmt::Kind::Atomic:
      // The markers only label the block. Its statements go two blanks deeper, and the end marker
      // ends with its own line break, so inside a list an empty line follows it.
      out.put("/* Atomic stmt starts.*/\n");
      join(n + 2, s->body);
      out.put('\n');
      indCP(out, n);
      out.put("/* Atomic stmt ends.*/\n");
      return;
    case Stmt::Kind::GotoErrStmt:
      noGotoErrCP();
  }
}

namespace {

// Each local, a comment or hop local included, is followed by ';' and a line break. An empty
// statement list leaves one empty line before the closing brace.
void procCP(Writer& out, const ProgramScan* scan, const Proc* p) {
  procHeaderCP(out, p);
  out.put("\n{\n");
  for (const Var* v : p->locals) {
    transDeclCP(out, 2, v);
    out.put(";\n");
  }
  // Each procedure gets a new printer over the same Writer and scan, so texts kept in the Writer
  // can be reused across procedures.
  StmtPrinterCP(out, scan).join(2, p->stmts);
  out.put("\n}");
}

}  // namespace

// Without a scan, putStmt takes every statement that holds lists as shared: its text is kept per
// indentation and copied at later occurrences.
void transStmtCP(Writer& out, std::int64_t n, const Stmt* s) { StmtPrinterCP(out, nullptr).stmt(n, s); }

void transStmtBareCP(Writer& out, std::int64_t n, const Stmt* s) { StmtPrinterCP(out, nullptr).bare(n, s); }

void transProcCP(Writer& out, const Proc* p) { procCP(out, nullptr, p); }

void transProgCP(Writer& out, const Program* program, Statements statements) {
  // Both refusals happen before the first put, so a refused program writes nothing: isolateMainCP
  // throws on a wrong count of main procedures, and the scan check below throws on a goto error.
  MainSplitCP split = isolateMainCP(program->procs);
  // With Statements::Unshared, the vouched scan looks at nothing and reports procs.size(). A
  // GotoErrStmt is then refused only by bare, once writing has begun.
  ProgramScan scan = lookAt(program->procs, statements);
  if (scan.firstGotoErr() < program->procs.size()) noGotoErrCP();

  out.put("/*-----Translation of program:").put(program->name).put("-----*/\n\n");
  out.put(moduleNonDetCP()).put("\n\n");
  out.put(moduleAssumeCP()).put("\n\n");

  out.put("//-- Global Variables\n");
  // Comment declarations get no ';', and a HopDecl becomes an empty line. The line break after the
  // globals leaves an empty line before the bNonDet declaration.
  putGlobalDecls(out, program->decls, [](Writer& w, const Var* v) { transDeclCP(w, 0, v); });
  out.put('\n');
  out.put("//-- Another instrumentation variable: ").put(names::kBNonDet).put(" used for non determinstic vars.\n");
  out.put("_Bool ").put(names::kBNonDet).put(";\n\n");

  // Prototypes, so that a call may precede the callee's definition.
  if (!split.others.empty()) {
    // The headers are joined by ";\n", and the last one gets its ';' from the next put. Without
    // other procedures the whole block is skipped, so no lone ';' is written.
    putProcs(out, split.others, ";\n", [&](const Proc* p) { procHeaderCP(out, p); });
    out.put(";\n\n");
  }

  // Definitions follow in their given order, and main comes last. With no other procedures this
  // writes nothing, and the two line breaks after it leave empty lines before main.
  putProcs(out, split.others, "\n\n", [&](const Proc* p) { procCP(out, &scan, p); });
  out.put("\n\n");
  procCP(out, &scan, split.main);
  out.put('\n');
}

}  // namespace quorvel::cprover
