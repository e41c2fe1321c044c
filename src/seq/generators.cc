#include "seq/generators.h"

#include <vector>

#include "seq/calls.h"
#include "seq/instrument.h"
#include "seq/rename.h"
#include "seq/steps.h"

namespace quorvel {

namespace {

const Expr* runningIs(std::int64_t t) { return Binary(Binop::Eq, VarName("running"), IntVal(t)); }

template <class Body>
const Proc* perThread(std::string_view name, Vars params, std::int64_t n, Body&& body) {
  std::vector<const Stmt*> stmts;
  for (std::int64_t t = 1; t <= n; ++t) stmts.push_back(If(runningIs(t), body(t), noElse()));
  return mkProc("void", name, params, {}, mkList<Stmt>(stmts));
}

}  // namespace

const Program* concToSeq(const ConcProgram* program) {
  std::vector<const Var*> decls;
  std::vector<const Proc*> procs;
  for (const Program* block : program->programs) {
    Vars own = progGVars(block);
    decls.insert(decls.end(), own.begin(), own.end());
    for (const Proc* p : progProcs(prependCallProg(block))) procs.push_back(renameProcVars(p));
  }
  decls.insert(decls.end(), program->shared.begin(), program->shared.end());
  return Prog("Name", "main", mkList<Var>(decls), mkList<Proc>(procs));
}

const Proc* callProc(const ProgInfo& info) {
  return perThread("preFunctionCall", {}, info.numThreads(), [&](std::int64_t t) { return functionBlock(t, info); });
}

const Proc* catchProc(std::int64_t k, std::int64_t n) {
  return perThread("postFunctionCall", {}, n, [&](std::int64_t t) { return mainCatchBlock(k, t); });
}

Stmts csBlockCall(std::int64_t /*t*/, const ProgInfo& /*info*/) { return mkList<Stmt>({Exp(Call("maybeCS", {}))}); }

const Proc* csProc(const ProgInfo& info) {
  return perThread("maybeCS", mkList<Var>({IntDecl("dummy")}), info.numThreads(),
                   [&](std::int64_t t) { return csBlockCall(t, info); });
}

bool stmtHasCall(const Stmt* s) { return s->kind == Stmt::Kind::Assign && exprHasCall(s->expr); }

std::pair<Stmts, mpz_class> transformStmts(const ProgInfo& info, std::int64_t t, Stmts stmts) {
  return transformStmtsAcc(info, {}, 1, t, stmts);
}

const Proc* transformProc(std::int64_t t, const ProgInfo& info, const Proc* proc) {
  return mkProc(proc->type, proc->name, proc->params, proc->locals, transformStmts(info, t, proc->stmts).first);
}

Procs progProcs(const Program* block) {
  std::vector<const Proc*> out;
  for (const Proc* p : block->procs) out.push_back(prependProgName(block->name, block->decls, p));
  return mkList<Proc>(out);
}

Vars progGVars(const Program* block) {
  Vars all = progGVarsWithComment(block);
  return all.subspan(1);
}

}  // namespace quorvel
