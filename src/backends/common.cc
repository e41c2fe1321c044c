#include "backends/common.h"

#include "base/failure.h"

namespace quorvel::writers {

std::string_view binopText(Binop op) {
  switch (op) {
    case Binop::And: return " && ";
    case Binop::Or: return " || ";
    case Binop::Le: return " < ";
    case Binop::Ge: return " > ";
    case Binop::Leq: return " <= ";
    case Binop::Geq: return " >= ";
    case Binop::Eq: return " == ";
    case Binop::Neq: return " != ";
    case Binop::Add: return " + ";
    case Binop::Sub: return " - ";
    case Binop::Mult: return " * ";
    case Binop::Div: return " / ";
  }
  return {};
}

bool needsDrawLine(const Stmt* s) {
  switch (s->kind) {
    case Stmt::Kind::Assign:
    case Stmt::Kind::If:
    case Stmt::Kind::While:
    case Stmt::Kind::Ret:
    case Stmt::Kind::Assume:
    case Stmt::Kind::Assert:
      return hasBoolDraw(s->expr);
    case Stmt::Kind::Exp:
      // Only a call is printed; any other expression becomes a skip.
      return s->expr->kind == Expr::Kind::Call && hasBoolDraw(s->expr);
    default:
      return false;
  }
}

void indent(Writer& out, std::int64_t n) { out.indent(n); }
std::string indent(std::int64_t n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string(); }

std::string parenthesized(const Expr* e, std::string_view text) {
  return toText([&](Writer& out) { parenthesized(out, e, [&](Writer& w) { w.put(text); }); });
}

void drawLine(Writer& out, std::int64_t n, std::string_view var, std::string_view function) {
  indent(out, n);
  out.put(var).put(" = ").put(function).put("();\n");
}

bool GotoErrSearch::in(Stmts list) {
  for (const Stmt* s : list) {
    switch (s->kind) {
      case Stmt::Kind::GotoErrStmt:
        return true;
      case Stmt::Kind::If:
      case Stmt::Kind::While:
      case Stmt::Kind::Atomic:
        // A While or an Atomic has an empty else list.
        if (seen_.insert(s).second && (in(s->body) || in(s->elseBody))) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

void noText(std::string_view writer, std::string_view what, std::string_view where) {
  std::string msg = "the " + std::string(writer) + " writer has no text for a " + std::string(what);
  if (!where.empty()) msg.append(" ").append(where);
  throw ProgramFailure(msg);
}

}  // namespace quorvel::writers
