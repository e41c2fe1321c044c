/*
 * Turns a sequential program model into Remopla text. transProg first scans the program, then lets
 * checkProgram throw on any VoidDecl or on the procedure index the scan reports for a goto-error,
 * so a refused program gets no text at all. It then writes, in order: the bit-width define, the
 * forward module declarations, the globals, the shared Boolean star, the init line, the error and
 * exit labels, each procedure through proc, and the two fixed modules that supply nondet and
 * nondet_int. StmtPrinterRem supplies the draw and bare hooks to the StmtPrinter base: draw writes
 * the line that gives star a fresh value, and bare writes the statement itself. Most leaf
 * operations come in a Writer form and a string form that wraps it with toText.
 */
#include "backends/remopla.h"

#include "backends/common.h"
#include "model/generated_names.h"

namespace quorvel::remopla {

using namespace writers;

namespace {

// Both helpers are [[noreturn]] and go through noText, and the tests expect ProgramFailure from
// them, so no caller continues past them.
[[noreturn]] void noGotoErr() { noText("Remopla", "goto-error statement"); }

[[noreturn]] void noVoidDecl(std::string_view where) { noText("Remopla", "\"void\" declaration", where); }

// This is the draw line that gives the shared Boolean a fresh value from the nondet module; at n =
// 2 the tests expect "  star = nondet();".
void drawStar(Writer& out, std::int64_t n) { drawLine(out, n, names::kStar, "nondet"); }

// The mark opens the line so Remopla sees a comment; indentation follows it.
void commentLine(Writer& out, std::int64_t n, std::string_view text) {
  out.put("# ");
  // Example: with n = 2 and text "X" the result is "#   X", which is the mark, its blank and then
  // two blanks of indentation.
  ind(out, n);
  out.put(text);
}

// "<keyword>", then the first arm up to its arrow: ":: <cond> ->".
void openGuard(Writer& out, std::int64_t n, std::string_view keyword, const Expr* cond) {
  ind(out, n);
  out.put(keyword).put('\n');
  ind(out, n);
  out.put(":: ");
  // The arms and the closing keyword are left to the caller, so the same opening serves if, do,
  // assume and assert.
  transExpr(out, cond);
  out.put(" ->\n");
}

void putParams(Writer& out, Vars params) {
  // Each parameter is written as its declaration at indentation 0, giving for example "int x, int
  // y"; an empty list leaves just the parentheses.
  putJoined(out, params, ", ", [&](const Var* q) { transDecl(out, 0, q); });
}

bool hasVoidDecl(Vars list) {
  for (const Var* v : list)
    if (v->kind == Var::Kind::VoidDecl) return true;
  return false;
}

// This runs before any text is written, so a refusal leaves the Writer untouched. The goto check
// compares each procedure index with the one the scan reports, so it fires only for the procedure
// the scan points to.
void checkProgram(const Program* prog, const ProgramScan& scan) {
  if (hasVoidDecl(prog->decls)) noVoidDecl("among the global declarations");
  for (std::size_t i = 0; i < prog->procs.size(); ++i) {
    const Proc* p = prog->procs[i];
    if (hasVoidDecl(p->params)) noVoidDecl("in the parameters of procedure " + std::string(p->name));
    if (hasVoidDecl(p->locals)) noVoidDecl("in the locals of procedure " + std::string(p->name));
    if (scan.firstGotoErr() == i) noGotoErr();
  }
}

// draw and bare are the hooks this printer gives the StmtPrinter base; join and stmt come from
// that base.
class StmtPrinterRem : public StmtPrinter<StmtPrinterRem> {
 public:
  using StmtPrinter::StmtPrinter;

  void draw(std::int64_t n) { drawStar(out_, n); }
  void bare(std::int64_t n, const Stmt* s);

  // The statements of an arm, one level in.
  void armBody(std::int64_t n, Stmts list) {
    // The trailing newline puts the else marker or closing keyword on its own line. An empty list
    // leaves only that newline, which shows as a blank line.
    join(n + 2, list);
    out_.put('\n');
  }
};

}  // namespace

// ---- Leaf operations -------------------------------------------------------

void ind(Writer& out, std::int64_t n) { indent(out, n); }
std::string ind(std::int64_t n) { return indent(n); }

std::string_view transBool(bool b) { return b ? "true" : "false"; }

std::string par(const Expr* e, std::string_view text) { return parenthesized(e, text); }

// Shared cases go to putCommonExpr first, and NonDet becomes the star variable. Anything left is
// printed as a binary, with each operand parenthesized only when it is itself a Binary, so a - b -
// c nested left prints "(a - b) - c".
void transExpr(Writer& out, const Expr* e) {
  auto sub = [&](const Expr* x) { transExpr(out, x); };
  if (putCommonExpr(out, e, transBool, sub)) return;
  if (e->kind == Expr::Kind::NonDet) {
    out.put(names::kStar);
    return;
  }
  par(out, e->left, [&](Writer&) { sub(e->left); });
  out.put(binopText(e->binop));
  par(out, e->right, [&](Writer&) { sub(e->right); });
}
std::string transExpr(const Expr* e) {
  return toText([&](Writer& out) { transExpr(out, e); });
}

// This writes only the type and the name. The value of an IntDef or BoolDef is written separately
// by initDecl, a HopDecl gives only its indentation, and a VoidDecl throws.
void transDecl(Writer& out, std::int64_t n, const Var* v) {
  switch (v->kind) {
    case Var::Kind::IntDecl:
    case Var::Kind::IntDef:
      ind(out, n);
      out.put("int ").put(v->text);
      return;
    case Var::Kind::BoolDecl:
    case Var::Kind::BoolDef:
      ind(out, n);
      out.put("bool ").put(v->text);
      return;
    case Var::Kind::CommentDecl:
      commentLine(out, n, v->text);
      return;
    case Var::Kind::HopDecl:
      ind(out, n);
      return;
    case Var::Kind::VoidDecl:
      noVoidDecl({});
  }
}
std::string transDecl(std::int64_t n, const Var* v) {
  return toText([&](Writer& out) { transDecl(out, n, v); });
}

bool isDef(const Var* v) { return v->kind == Var::Kind::IntDef || v->kind == Var::Kind::BoolDef; }

// Any kind other than IntDef or BoolDef writes nothing; IntDecl x, for example, gives an empty
// string.
void initDecl(Writer& out, std::int64_t n, const Var* v) {
  if (v->kind == Var::Kind::IntDef) {
    ind(out, n);
    out.put(v->text).put(" = ").put(*v->intVal);
  } else if (v->kind == Var::Kind::BoolDef) {
    ind(out, n);
    out.put(v->text).put(" = ").put(transBool(v->boolVal));
  }
}
std::string initDecl(std::int64_t n, const Var* v) {
  return toText([&](Writer& out) { initDecl(out, n, v); });
}

ProcInfo procinfo(const Proc* p) { return {p->type, p->name, p->params}; }

// This forward form goes in the header block of transProg; proc writes the same head without the
// semicolon.
void procdecl(Writer& out, const ProcInfo& info) {
  out.put("module ").put(info.type).put(' ').put(info.name).put('(');
  putParams(out, info.params);
  out.put(");");
}
std::string procdecl(const ProcInfo& info) {
  return toText([&](Writer& out) { procdecl(out, info); });
}

// Only Boolean draws count here. An IntNonDet prints as a call to nondet_int and needs no draw
// line.
bool nonDetExpr(const Expr* e) { return hasBoolDraw(e); }

bool nonDetStmt(const Stmt* s) { return needsDrawLine(s); }

// The module returns true or false by a choice between two guards that are both true. The two
// leading newlines separate it from the closing brace before it.
std::string_view moduleNonDet() {
  return "\n\nmodule bool nondet()\n{\n"
         "  if\n"
         "  :: true -> return true;\n"
         "  :: true -> return false;\n"
         "  fi\n}";
}

// temp counts up from 0 until the choice to break is taken, so the value returned is the number of
// rounds, chosen nondeterministically.
std::string_view moduleNonDetInt() {
  return "\n\nmodule int nondet_int()\n{\n"
         "  int temp;\n"
         "  temp = 0;\n\n"
         "  do\n"
         "  :: true -> temp = temp + 1;\n"
         "  :: true -> break;\n"
         "  od\n\n"
         "  return temp;\n}";
}

// ---- Statements, procedures, file ------------------------------------------

void StmtPrinterRem::bare(std::int64_t n, const Stmt* s) {
  Writer& out = out_;
  switch (s->kind) {
    case Stmt::Kind::Nop:
      ind(out, n);
      out.put("skip;");
      return;
    case Stmt::Kind::Assign:
      ind(out, n);
      out.put(s->text).put(" = ");
      transExpr(out, s->expr);
      out.put(';');
      return;
    case Stmt::Kind::If:
      // The else arm is written even when its list is empty, and then holds only a blank line.
      openGuard(out, n, "if", s->expr);
      armBody(n, s->body);
      ind(out, n);
      out.put(":: else -> \n");
      armBody(n, s->elseBody);
      ind(out, n);
      out.put("fi");
      return;
    case Stmt::Kind::While:
      // The loop keeps taking the guarded arm while the condition holds and leaves through the
      // else arm with break.
      openGuard(out, n, "do", s->expr);
      armBody(n, s->body);
      // The condition is tested again after each round: draw it afresh.
      if (hasBoolDraw(s->expr)) drawStar(out, n + 2);
      ind(out, n);
      out.put(":: else -> break;\n");
      ind(out, n);
      out.put("od");
      return;
    case Stmt::Kind::Ret:
      ind(out, n);
      out.put("return ");
      transExpr(out, s->expr);
      out.put(';');
      return;
    case Stmt::Kind::Assume:
      // Assume lets execution pass when the condition holds and otherwise jumps to the exit label,
      // which transProg defines as a loop on itself. Here break and goto are written at column 0.
      openGuard(out, n, "if", s->expr);
      out.put("break;\n");
      ind(out, n);
      out.put(":: else -> \ngoto exit;\n");
      ind(out, n);
      out.put("fi");
      return;
    case Stmt::Kind::Assert:
      // Assert sends a failing condition to the error label, which transProg also defines as a
      // loop on itself.
      openGuard(out, n, "if", s->expr);
      ind(out, n + 2);
      out.put("break;\n");
      ind(out, n);
      out.put(":: else -> \n");
      ind(out, n + 2);
      out.put("goto error;\n");
      ind(out, n);
      out.put("fi");
      return;
    case Stmt::Kind::Exp:
      ind(out, n);
      // Only a call is kept as an expression statement. Any other expression, NonDet included,
      // becomes skip, which is why nonDetStmt is false for those.
      if (s->expr->kind == Expr::Kind::Call) {
        transExpr(out, s->expr);
        out.put(';');
      } else {
        out.put("skip;");
      }
      return;
    case Stmt::Kind::CommentStmt:
      commentLine(out, n, s->text);
      return;
    case Stmt::Kind::HopStmt:
      ind(out, n);
      return;
    case Stmt::Kind::Atomic:
      // Atomic is bracketed by comment lines around a body one level in. Its text ends with a
      // newline, so a statement after it is separated by an empty line.
      ind(out, n);
      out.put("# Atomic Stmt starts.\n");
      join(n + 2, s->body);
      out.put('\n');
      ind(out, n);
      out.put("# Atomic Stmt ends.\n");
      return;
    case Stmt::Kind::GotoErrStmt:
      noGotoErr();
  }
}

namespace {

// Every local is declared first, and the initial values follow. The global definitions come only
// when the procedure's name equals entry exactly, then the local definitions, then the statements
// at indentation 2. File-level global declarations carry no values, so the entry procedure is
// where globals get them.
void proc(Writer& out, const ProgramScan* scan, std::string_view entry, Vars globals, const Proc* p) {
  out.put("module ").put(p->type).put(' ').put(p->name).put('(');
  putParams(out, p->params);
  out.put(")\n{\n");
  for (const Var* v : p->locals) {
    transDecl(out, 2, v);
    out.put(";\n");
  }
  if (p->name == entry) {
    for (const Var* v : globals) {
      if (!isDef(v)) continue;
      initDecl(out, 2, v);
      out.put(";\n");
    }
  }
  for (const Var* v : p->locals) {
    if (!isDef(v)) continue;
    initDecl(out, 2, v);
    out.put(";\n");
  }
  StmtPrinterRem(out, scan).join(2, p->stmts);
  out.put("\n}");
}

}  // namespace

// Both entry points print without a program scan and pass nullptr in its place.
void transStmt(Writer& out, std::int64_t n, const Stmt* s) { StmtPrinterRem(out, nullptr).stmt(n, s); }

void transStmtBare(Writer& out, std::int64_t n, const Stmt* s) { StmtPrinterRem(out, nullptr).bare(n, s); }

void transProc(Writer& out, std::string_view entry, Vars globals, const Proc* p) {
  proc(out, nullptr, entry, globals, p);
}

// The scan and the check come first so that a refused program gets no text. Each of the error and
// exit labels jumps to itself, so a run that reaches one stays there.
void transProg(Writer& out, std::int64_t width, const Program* program, Statements statements) {
  ProgramScan scan = lookAt(program->procs, statements);
  checkProgram(program, scan);

  out.put("define DEFAULT_INT_BITS ").putInt(width).put("\n\n");
  out.put("# Module declarations:\n");
  out.put("module bool nondet();\n");
  out.put("module int nondet_int();\n");
  putProcs(out, program->procs, '\n', [&](const Proc* p) { procdecl(out, procinfo(p)); });
  out.put("\n\n");

  out.put("# Global declarations:\n");
  putGlobalDecls(out, program->decls, [](Writer& w, const Var* v) { transDecl(w, 0, v); });
  out.put("# Variable used for non determinism:\n");
  // star is a single global, reused by every draw line in every procedure.
  out.put("bool ").put(names::kStar).put(";\n\n");
  out.put("init ").put(program->main).put(";\n\n");
  out.put("error: goto error;\nexit: goto exit;\n\n");

  putProcs(out, program->procs, '\n', [&](const Proc* p) { proc(out, &scan, program->main, program->decls, p); });
  out.put(moduleNonDet());
  out.put(moduleNonDetInt());
}

}  // namespace quorvel::remopla
