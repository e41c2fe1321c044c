#include "seq/rename.h"

#include <string>
#include <vector>

#include "base/failure.h"

namespace quorvel {

namespace {

// Rewrites each element; hands back the original list when nothing changed,
// so unchanged subtrees stay shared.
template <class T, class F>
List<T> mapList(List<T> list, F&& f) {
  std::vector<const T*> out;
  out.reserve(list.size());
  bool changed = false;
  for (const T* x : list) {
    const T* y = f(x);
    changed |= y != x;
    out.push_back(y);
  }
  return changed ? mkList<T>(out) : list;
}

// Rebuilds a statement from rewritten parts, keeping it when nothing changed.
template <class E, class S>
const Stmt* rebuildStmt(const Stmt* s, E&& expr, S&& stmt) {
  using K = Stmt::Kind;
  auto stmts = [&](Stmts l) { return mapList<Stmt>(l, stmt); };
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

Names declaredNames(Vars a, Vars b = {}) {
  std::vector<std::string_view> names;
  names.reserve(a.size() + b.size());
  for (const Var* v : a) names.push_back(varName(v));
  for (const Var* v : b) names.push_back(varName(v));
  return Names(std::move(names));
}

}  // namespace

std::string_view pre(std::string_view p, std::string_view n) { return internConcat({p, "_", n}); }

bool hasName(std::string_view n, const Proc* proc) { return proc->name == n; }

const Expr* prependCallExpr(std::string_view p, const Expr* e) {
  switch (e->kind) {
    case Expr::Kind::Call:
      return Call(pre(p, e->name), mapList<Expr>(e->args, [&](const Expr* a) { return prependCallExpr(p, a); }));
    case Expr::Kind::Unary: {
      const Expr* a = prependCallExpr(p, e->left);
      return a == e->left ? e : Unary(e->unop, a);
    }
    case Expr::Kind::Binary: {
      const Expr* l = prependCallExpr(p, e->left);
      const Expr* r = prependCallExpr(p, e->right);
      return l == e->left && r == e->right ? e : Binary(e->binop, l, r);
    }
    default:
      return e;
  }
}

const Stmt* prependCallStmt(std::string_view p, const Stmt* s) {
  return rebuildStmt(
      s, [&](const Expr* e) { return prependCallExpr(p, e); }, [&](const Stmt* x) { return prependCallStmt(p, x); });
}

const Proc* prependCallProc(std::string_view p, const Proc* proc) {
  std::vector<const Var*> params;
  params.reserve(proc->params.size() + 1);
  for (const Var* v : proc->params)
    if (v->kind != Var::Kind::VoidDecl) params.push_back(v);
  params.push_back(IntDecl("retpc"));
  Stmts body = mapList<Stmt>(proc->stmts, [&](const Stmt* s) { return prependCallStmt(p, s); });
  return mkProc(proc->type, proc->name, mkList<Var>(params), proc->locals, body);
}

const Program* prependCallProg(const Program* block) {
  Procs procs = mapList<Proc>(block->procs, [&](const Proc* q) { return prependCallProc(block->name, q); });
  return Prog(block->name, pre(block->name, block->main), block->decls, procs);
}

const Var* prependVar(std::string_view p, const Var* d) {
  switch (d->kind) {
    case Var::Kind::IntDecl: return d->text == "retpc" ? d : IntDecl(pre(p, d->text));
    case Var::Kind::BoolDecl: return BoolDecl(pre(p, d->text));
    case Var::Kind::IntDef: return IntDef(pre(p, d->text), *d->intVal);
    case Var::Kind::BoolDef: return BoolDef(pre(p, d->text), d->boolVal);
    default: return d;
  }
}

const Expr* prependVarExpr(std::string_view p, const Names& names, const Expr* e) {
  switch (e->kind) {
    case Expr::Kind::VarName:
      return names.contains(e->name) ? VarName(pre(p, e->name)) : e;
    case Expr::Kind::Unary: {
      const Expr* a = prependVarExpr(p, names, e->left);
      return a == e->left ? e : Unary(e->unop, a);
    }
    case Expr::Kind::Binary: {
      const Expr* l = prependVarExpr(p, names, e->left);
      const Expr* r = prependVarExpr(p, names, e->right);
      return l == e->left && r == e->right ? e : Binary(e->binop, l, r);
    }
    case Expr::Kind::Call: {
      Exprs args = mapList<Expr>(e->args, [&](const Expr* a) { return prependVarExpr(p, names, a); });
      return args.data() == e->args.data() ? e : Call(e->name, args);
    }
    default:
      return e;
  }
}

const Stmt* prependVarStmt(std::string_view p, const Names& names, const Stmt* s) {
  auto expr = [&](const Expr* e) { return prependVarExpr(p, names, e); };
  if (s->kind == Stmt::Kind::Assign && names.contains(s->text)) return Assign(pre(p, s->text), expr(s->expr));
  return rebuildStmt(s, expr, [&](const Stmt* x) { return prependVarStmt(p, names, x); });
}

const Proc* renameProcVars(const Proc* proc) {
  Names names = declaredNames(proc->params, proc->locals);
  auto var = [&](const Var* v) { return prependVar(proc->name, v); };
  return mkProc(proc->type, proc->name, mapList<Var>(proc->params, var), mapList<Var>(proc->locals, var),
                mapList<Stmt>(proc->stmts, [&](const Stmt* s) { return prependVarStmt(proc->name, names, s); }));
}

const Proc* prependProgName(std::string_view t, Vars decls, const Proc* proc) {
  Names names = declaredNames(proc->locals, decls);
  return mkProc(proc->type, pre(t, proc->name), proc->params,
                mapList<Var>(proc->locals, [&](const Var* v) { return prependVar(t, v); }),
                mapList<Stmt>(proc->stmts, [&](const Stmt* s) { return prependVarStmt(t, names, s); }));
}

const Program* renameProgVars(const Program* block) {
  Procs procs =
      mapList<Proc>(block->procs, [&](const Proc* q) { return prependProgName(block->name, block->decls, renameProcVars(q)); });
  return Prog(block->name, block->main, block->decls, procs);
}

std::pair<const Proc*, Procs> isolateMain(const Program* block) {
  const Proc* entry = nullptr;
  std::vector<const Proc*> others;
  for (const Proc* q : block->procs) {
    if (!hasName(block->main, q)) {
      others.push_back(q);
    } else if (entry == nullptr) {
      entry = q;
    } else {
      throw ProgramFailure("program " + std::string(block->name) + " has more than one procedure named " +
                           std::string(block->main));
    }
  }
  if (entry == nullptr)
    throw ProgramFailure("program " + std::string(block->name) + " has no procedure named " +
                         std::string(block->main));
  return {entry, mkList<Proc>(others)};
}

const ConcProgram* pr2() {
  static const ConcProgram* sample = permanent([] {
    auto v = [](std::string_view n) { return VarName(n); };
    auto thread = [&](std::string_view name, std::string_view a, std::string_view b, std::string_view mine,
                      std::string_view other, std::string_view r, const Expr* cond) {
      const Expr* incZ = Binary(Binop::Add, v("z"), IntVal(1));
      Stmts body = mkList<Stmt>({Assign(mine, IntVal(1)), Assign(r, v(other)),
                                 If(cond, mkList<Stmt>({Assign("z", incZ)}), noElse()),
                                 Assert(Binary(Binop::Le, v("z"), IntVal(2)))});
      return Prog(name, "main", mkList<Var>({IntDecl(a), IntDecl(b)}), mkList<Proc>({mkProc("void", "main", {}, {}, body)}));
    };
    const Expr* c1 = Binary(Binop::And, Binary(Binop::Eq, v("r1"), IntVal(0)), NonDet());
    const Expr* c2 = Binary(Binop::Eq, v("r2"), IntVal(0));
    return CProg("thread1", mkList<Var>({IntDef("x", 0), IntDef("y", 0), IntDef("z", 0)}),
                 mkList<Program>({thread("thread1", "t1a", "t1b", "x", "y", "r1", c1),
                                  thread("thread2", "t2a", "t2b", "y", "x", "r2", c2)}));
  });
  return sample;
}

}  // namespace quorvel
