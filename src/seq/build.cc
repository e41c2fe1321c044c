/*
 * Shared constant nodes and call tests for the generated code. Each constant is built on first use
 * into a function-local static, and later calls return that same node.
 */
#include "seq/build.h"

namespace quorvel {

const Expr* zeroLit() {
  static const Expr* e = permanent([] { return IntVal(0); });
  return e;
}

const Expr* retVar() {
  static const Expr* e = permanent([] { return VarName(kRet); });
  return e;
}

const Expr* notRet() {
  static const Expr* e = permanent([] { return Unary(Unop::Not, retVar()); });
  return e;
}

const Stmt* progressStep() {
  static const Stmt* s = permanent([] { return Assign(kProgress, BoolVal(true)); });
  return s;
}

// Only Unary and Binary operands are searched; any other kind reports no call.
bool exprHasCall(const Expr* e) {
  switch (e->kind) {
    case Expr::Kind::Call: return true;
    case Expr::Kind::Unary: return exprHasCall(e->left);
    case Expr::Kind::Binary: return exprHasCall(e->left) || exprHasCall(e->right);
    default: return false;
  }
}

// An expression statement counts only when its top node is a call, so f() + g() used as a
// statement does not count.
bool isCallStmt(const Stmt* s) {
  if (s->kind == Stmt::Kind::Assign) return exprHasCall(s->expr);
  return s->kind == Stmt::Kind::Exp && s->expr->kind == Expr::Kind::Call;
}

}  // namespace quorvel
