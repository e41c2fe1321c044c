// Rules that both output syntaxes share; the printers of each syntax are in
// remopla.h (namespace quorvel::remopla) and cprover.h (quorvel::cprover).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/writer.h"
#include "model/repr.h"

namespace quorvel::writers {

// The operator with one blank on either side, as both syntaxes write it.
std::string_view binopText(Binop op);

// Whether the statement's own expression holds a NonDet; nested statement
// lists are not searched.
bool needsDrawLine(const Stmt* s);

// Writes the statement at indentation n by print. A statement that holds
// statement lists may be shared by many places of the program: its text is
// then printed once per indentation and copied further on. `printer` tells
// apart the printers of the syntaxes.
template <class Print>
void putStmt(Writer& out, const void* printer, std::int64_t n, const Stmt* s, Print&& print) {
  switch (s->kind) {
    case Stmt::Kind::If:
    case Stmt::Kind::While:
    case Stmt::Kind::Atomic:
      out.putShared(s, printer, n, print);
      return;
    default:
      print(out);
  }
}

// n blanks; nothing for n <= 0.
void indent(Writer& out, std::int64_t n);
std::string indent(std::int64_t n);

// Writes what `print` writes, in parentheses when e is a Binary.
template <class Print>
void parenthesized(Writer& out, const Expr* e, Print&& print) {
  bool wrap = e->kind == Expr::Kind::Binary;
  if (wrap) out.put('(');
  print(out);
  if (wrap) out.put(')');
}
std::string parenthesized(const Expr* e, std::string_view text);

// "<name>(<arg>, <arg>, ...)" for a Call, each argument by printArg.
template <class PrintArg>
void putCall(Writer& out, const Expr* call, PrintArg&& printArg) {
  out.put(call->name).put('(');
  putJoined(out, call->args, ", ", printArg);
  out.put(')');
}

// The expressions both syntaxes write alike: a variable, an integer, a
// Boolean as boolText gives it, a negation, a call and an integer draw, each
// subexpression by print. False, with nothing written, for a Binary or a
// NonDet, which each syntax writes its own way.
template <class BoolText, class Print>
bool putCommonExpr(Writer& out, const Expr* e, BoolText&& boolText, Print&& print) {
  switch (e->kind) {
    case Expr::Kind::VarName:
      out.put(e->name);
      return true;
    case Expr::Kind::IntVal:
      out.put(*e->intVal);
      return true;
    case Expr::Kind::BoolVal:
      out.put(boolText(e->boolVal));
      return true;
    case Expr::Kind::Unary:
      out.put("!(");
      print(e->left);
      out.put(')');
      return true;
    case Expr::Kind::Call:
      putCall(out, e, print);
      return true;
    case Expr::Kind::IntNonDet:
      out.put("nondet_int()");
      return true;
    case Expr::Kind::Binary:
    case Expr::Kind::NonDet:
      return false;
  }
  return false;
}

// One Boolean draw at indentation n, "<var> = <function>();", which every
// NonDet reads until the next draw.
void drawLine(Writer& out, std::int64_t n, std::string_view var, std::string_view function);

// The global declarations, one a line: a comment line as it is, a hop as an
// empty line, any other declaration closed by ';'.
template <class PrintDecl>
void putGlobalDecls(Writer& out, Vars decls, PrintDecl&& printDecl) {
  for (const Var* v : decls) {
    switch (v->kind) {
      case Var::Kind::CommentDecl:
        printDecl(out, v);
        out.put('\n');
        break;
      case Var::Kind::HopDecl:
        out.put('\n');
        break;
      default:
        printDecl(out, v);
        out.put(";\n");
        break;
    }
  }
}

// Whether a GotoErrStmt occurs in a list, nested lists included. The
// writers look before the first byte is written, so a refused program never
// leaves a partial file behind. A statement shared by many lists is looked
// into once.
class GotoErrSearch {
 public:
  bool in(Stmts list);

 private:
  std::unordered_set<const Stmt*> seen_;  // statements that hold lists
};

// Throws ProgramFailure "the <writer> writer has no text for a <what>",
// followed by " <where>" when where is given.
[[noreturn]] void noText(std::string_view writer, std::string_view what, std::string_view where = {});

}  // namespace quorvel::writers
