// Rewriting of immutable trees: a node is rebuilt only when one of its parts
// changed, so everything a rewrite leaves alone stays shared.
//
// Expressions may be kMaxExprDepth deep and statements nest deeply too, so
// the walks recurse through small frames: the functions on a recursion path
// are kept out of line, or the frame of one level would hold every list
// buffer that the inlined callees use.
#pragma once

#include <utility>
#include <vector>

#include "model/repr.h"

namespace quorvel {

// The list of at(0), ..., at(n - 1), made in place.
template <class T, class At>
List<T> listOf(std::size_t n, At&& at) {
  if (n == 0) return {};
  auto* mem = static_cast<const T**>(detail::arenaAlloc(sizeof(const T*) * n, alignof(const T*)));
  for (std::size_t i = 0; i < n; ++i) mem[i] = at(i);
  return List<T>(mem, n);
}

// Each element mapped by f; the original list when no element changed.
template <class T, class F>
List<T> mapList(List<T> items, F&& f) {
  std::vector<const T*> out;
  bool changed = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const T* y = f(items[i]);
    if (!changed && y == items[i]) continue;
    if (!changed) {
      out.reserve(items.size());
      out.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    }
    out.push_back(y);
  }
  return changed ? mkList<T>(out) : items;
}

// The expression mapped top-down by `at`: at(e, map) gives the node that
// replaces e, or nullptr to keep e's shape and map its operands and call
// arguments. `map` is the rewrite itself, for the parts of a replaced node.
template <class At>
class ExprRewrite {
 public:
  explicit ExprRewrite(At at) : at_(std::move(at)) {}

  [[gnu::noinline]] const Expr* operator()(const Expr* e) const {
    if (const Expr* r = at_(e, *this)) return r;
    switch (e->kind) {
      case Expr::Kind::Unary: {
        const Expr* a = (*this)(e->left);
        return a == e->left ? e : Unary(e->unop, a);
      }
      case Expr::Kind::Binary: {
        const Expr* l = (*this)(e->left);
        const Expr* r = (*this)(e->right);
        return l == e->left && r == e->right ? e : Binary(e->binop, l, r);
      }
      case Expr::Kind::Call: {
        Exprs args = this->args(e);
        return args.data() == e->args.data() ? e : Call(e->name, args);
      }
      default:
        return e;
    }
  }

  // The call's arguments mapped; the same list when none changed.
  [[gnu::noinline]] Exprs args(const Expr* call) const {
    return mapList<Expr>(call->args, [this](const Expr* a) { return (*this)(a); });
  }

 private:
  At at_;
};

template <class At>
ExprRewrite<At> exprRewrite(At at) {
  return ExprRewrite<At>(std::move(at));
}

// s rebuilt from its expression mapped by `expr` and its statement lists
// mapped by `stmts`; s itself when neither changed anything.
template <class E, class L>
const Stmt* rebuildStmt(const Stmt* s, E&& expr, L&& stmts) {
  using K = Stmt::Kind;
  switch (s->kind) {
    case K::Assign: {
      const Expr* v = expr(s->expr);
      return v == s->expr ? s : Assign(s->text, v);
    }
    case K::If: {
      const Expr* c = expr(s->expr);
      Stmts th = stmts(s->body);
      Stmts el = stmts(s->elseBody);
      if (c == s->expr && th.data() == s->body.data() && el.data() == s->elseBody.data()) return s;
      return If(c, th, el);
    }
    case K::While: {
      const Expr* c = expr(s->expr);
      Stmts b = stmts(s->body);
      if (c == s->expr && b.data() == s->body.data()) return s;
      return While(c, b);
    }
    case K::Ret:
    case K::Assume:
    case K::Assert:
    case K::Exp: {
      const Expr* e = expr(s->expr);
      if (e == s->expr) return s;
      return s->kind == K::Ret ? Ret(e) : s->kind == K::Assume ? Assume(e) : s->kind == K::Assert ? Assert(e) : Exp(e);
    }
    case K::Atomic: {
      Stmts b = stmts(s->body);
      return b.data() == s->body.data() ? s : Atomic(b);
    }
    case K::Nop:
    case K::CommentStmt:
    case K::HopStmt:
    case K::GotoErrStmt:
      return s;
  }
  return s;
}

// Every expression of the statements, at any depth, mapped by `expr`.
template <class E>
const Stmt* mapStmtExprs(const Stmt* s, const E& expr);
template <class E>
[[gnu::noinline]] Stmts mapStmtExprs(Stmts stmts, const E& expr) {
  return mapList<Stmt>(stmts, [&](const Stmt* s) { return mapStmtExprs(s, expr); });
}
template <class E>
[[gnu::noinline]] const Stmt* mapStmtExprs(const Stmt* s, const E& expr) {
  return rebuildStmt(s, expr, [&](Stmts body) { return mapStmtExprs(body, expr); });
}

}  // namespace quorvel
