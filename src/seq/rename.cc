#include "seq/rename.h"

#include <string>
#include <vector>

#include "base/failure.h"
#include "model/rewrite.h"
#include "seq/retpc.h"

namespace quorvel {

namespace {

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
  return exprRewrite([p](const Expr* x, const auto& map) -> const Expr* {
    return x->kind == Expr::Kind::Call ? Call(pre(p, x->name), map.args(x)) : nullptr;
  })(e);
}

const Stmt* prependCallStmt(std::string_view p, const Stmt* s) {
  return mapStmtExprs(s, [p](const Expr* e) { return prependCallExpr(p, e); });
}

const Proc* prependCallProc(std::string_view p, const Proc* proc) {
  Stmts body = mapStmtExprs(proc->stmts, [p](const Expr* e) { return prependCallExpr(p, e); });
  return mkProc(proc->type, proc->name, withRetPcParam(proc->params), proc->locals, body);
}

const Program* prependCallProg(const Program* block) {
  Procs procs = mapList<Proc>(block->procs, [&](const Proc* q) { return prependCallProc(block->name, q); });
  return Prog(block->name, pre(block->name, block->main), block->decls, procs);
}

const Var* prependVar(std::string_view p, const Var* d) {
  switch (d->kind) {
    case Var::Kind::IntDecl: return isRetPcParam(d) ? d : IntDecl(pre(p, d->text));
    case Var::Kind::BoolDecl: return BoolDecl(pre(p, d->text));
    case Var::Kind::IntDef: return IntDef(pre(p, d->text), *d->intVal);
    case Var::Kind::BoolDef: return BoolDef(pre(p, d->text), d->boolVal);
    default: return d;
  }
}

const Expr* prependVarExpr(std::string_view p, const Names& names, const Expr* e) {
  return exprRewrite([p, &names](const Expr* x, const auto&) -> const Expr* {
    if (x->kind != Expr::Kind::VarName) return nullptr;
    return names.contains(x->name) ? VarName(pre(p, x->name)) : x;
  })(e);
}

const Stmt* prependVarStmt(std::string_view p, const Names& names, const Stmt* s) {
  auto expr = [&](const Expr* e) { return prependVarExpr(p, names, e); };
  if (s->kind == Stmt::Kind::Assign && names.contains(s->text)) return Assign(pre(p, s->text), expr(s->expr));
  auto stmt = [&](const Stmt* x) { return prependVarStmt(p, names, x); };
  return rebuildStmt(s, expr, [&](Stmts l) { return mapList<Stmt>(l, stmt); });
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
  ProcSplit split = splitByName(block->procs, block->main);
  if (split.count > 1)
    throw ProgramFailure("program " + std::string(block->name) + " has more than one procedure named " +
                         std::string(block->main));
  if (split.named == nullptr)
    throw ProgramFailure("program " + std::string(block->name) + " has no procedure named " +
                         std::string(block->main));
  return {split.named, mkList<Proc>(split.others)};
}

}  // namespace quorvel
