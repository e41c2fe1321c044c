/*
 * Walks expressions, statements and procedure bodies recursively and reports whether any part
 * reads or assigns a name in the given set. Statements defer to their expressions and nested
 * bodies, and calls defer to the Callees table for the callee's rewritten body. Each check stops
 * at the first part that touches, so later parts, and any callee lookups they would need, are
 * never examined.
 */
#include "seq/analysis.h"

namespace quorvel {

namespace {

bool anyTouches(const Names& names, const Callees& callees, Stmts list) {
  for (const Stmt* s : list)
    if (stmtTouchesShared(names, callees, s)) return true;
  return false;
}

}  // namespace

bool exprTouchesShared(const Names& names, const Callees& callees, const Expr* e) {
  switch (e->kind) {
    case Expr::Kind::VarName:
      return names.contains(e->name);
    case Expr::Kind::Unary:
      return exprTouchesShared(names, callees, e->left);
    case Expr::Kind::Binary:
      return exprTouchesShared(names, callees, e->left) || exprTouchesShared(names, callees, e->right);
    case Expr::Kind::Call:
      // A call whose own name is in the set counts at once. Its arguments come before the callee,
      // so the callee lookup, which may throw, runs only when no argument touches.
      if (names.contains(e->name)) return true;
      for (const Expr* a : e->args)
        if (exprTouchesShared(names, callees, a)) return true;
      return callees.calleeTouches(names, e->name);
    case Expr::Kind::IntVal:
    case Expr::Kind::BoolVal:
    case Expr::Kind::NonDet:
    case Expr::Kind::IntNonDet:
      return false;
  }
  return false;
}

bool stmtTouchesShared(const Names& names, const Callees& callees, const Stmt* s) {
  switch (s->kind) {
    case Stmt::Kind::Nop:
    case Stmt::Kind::CommentStmt:
    // These kinds carry no expression or body, so they never touch.
    case Stmt::Kind::HopStmt:
    case Stmt::Kind::GotoErrStmt:
      return false;
    case Stmt::Kind::Assign:
      // The assigned name is tested before the value, so "x := t1_missing()" returns true without
      // looking up t1_missing.
      return names.contains(s->text) || exprTouchesShared(names, callees, s->expr);
    case Stmt::Kind::If:
      return exprTouchesShared(names, callees, s->expr) || anyTouches(names, callees, s->body) ||
             anyTouches(names, callees, s->elseBody);
    case Stmt::Kind::While:
      return exprTouchesShared(names, callees, s->expr) || anyTouches(names, callees, s->body);
    case Stmt::Kind::Ret:
    case Stmt::Kind::Assume:
    case Stmt::Kind::Assert:
    case Stmt::Kind::Exp:
      return exprTouchesShared(names, callees, s->expr);
    case Stmt::Kind::Atomic:
      return anyTouches(names, callees, s->body);
  }
  return false;
}

bool procTouchesShared(const Names& names, const Callees& callees, const Proc* p) {
  return anyTouches(names, callees, p->stmts);
}

}  // namespace quorvel
