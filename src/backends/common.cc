#include "backends/common.h"

namespace quorvel {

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

}  // namespace quorvel
