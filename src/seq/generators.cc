/*
 * Builds programs and procedures outside the main translation. concToSeq appends every thread
 * block's prefixed globals and renamed procedures, then the shared declarations. perThread wraps a
 * per-thread body in an if on running == t for t from 1 to n; this yields the pre-call, post-call
 * and maybeCS procedures. transformStmts numbers steps from value 1, and pr2 builds a fixed
 * two-thread sample once.
 */
#include "seq/generators.h"

#include <vector>

#include "seq/build.h"
#include "seq/calls.h"
#include "seq/instrument.h"
#include "seq/rename.h"
#include "seq/steps.h"

namespace quorvel {

namespace {

const Expr* runningIs(std::int64_t t) { return Binary(Binop::Eq, VarName(kRunning), IntVal(t)); }

template <class Body>
const Proc* perThread(std::string_view name, Vars params, std::int64_t n, Body&& body) {
  std::vector<const Stmt*> stmts;
  // Threads are numbered from 1, so n = 2 gives two else-less ifs, guarded first by running == 1
  // and then by running == 2.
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
    // Procedures get the block prefix first and are renamed afterwards, so in the test the local l
    // of t1's main ends up as t1_main_t1_l.
    for (const Proc* p : progProcs(prependCallProg(block))) procs.push_back(renameProcVars(p));
  }
  // Shared declarations follow every thread's own globals, giving the order t1_g, then s in the
  // test.
  decls.insert(decls.end(), program->shared.begin(), program->shared.end());
  return Prog("Name", "main", mkList<Var>(decls), mkList<Proc>(procs));
}

const Proc* callProc(const ProgFacts& facts) {
  return perThread("preFunctionCall", {}, facts.numThreads(), [&](std::int64_t t) { return functionBlock(t, facts); });
}

const Proc* catchProc(std::int64_t k, std::int64_t n) {
  return perThread("postFunctionCall", {}, n, [&](std::int64_t t) { return mainCatchBlock(k, t); });
}

Stmts csBlockCall() { return mkList<Stmt>({Exp(Call("maybeCS", {}))}); }

const Proc* csProc(const ProgFacts& facts) {
  return perThread("maybeCS", mkList<Var>({IntDecl("dummy")}), facts.numThreads(),
                   [](std::int64_t) { return csBlockCall(); });
}

// Only an assignment qualifies: a bare call statement or a return of a call yields false.
bool stmtHasCall(const Stmt* s) { return s->kind == Stmt::Kind::Assign && exprHasCall(s->expr); }

std::pair<Stmts, mpz_class> transformStmts(const ProgFacts& facts, std::int64_t t, Stmts stmts) {
  return transformStmtsAcc(facts, {}, 1, t, stmts);
}

const Proc* transformProc(std::int64_t t, const ProgFacts& facts, const Proc* proc) {
  return mkProc(proc->type, proc->name, proc->params, proc->locals, transformStmts(facts, t, proc->stmts).first);
}

Procs progProcs(const Program* block) {
  std::vector<const Proc*> out;
  for (const Proc* p : block->procs) out.push_back(prependProgName(block->name, block->decls, p));
  return mkList<Proc>(out);
}

Vars progGVars(const Program* block) {
  Vars all = progGVarsWithComment(block);
  // Drops the first element of progGVarsWithComment's list; the test shows that the rest are
  // exactly the prefixed globals.
  return all.subspan(1);
}

const ConcProgram* pr2() {
  // The static local is initialised on the first call only, so every call returns the same
  // pointer.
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
    // Thread 1 increments z only when r1 is 0 and a nondeterministic choice holds, and thread 2
    // only when r2 is 0; both then assert z <= 2.
    const Expr* c1 = Binary(Binop::And, Binary(Binop::Eq, v("r1"), IntVal(0)), NonDet());
    const Expr* c2 = Binary(Binop::Eq, v("r2"), IntVal(0));
    return CProg("thread1", mkList<Var>({IntDef("x", 0), IntDef("y", 0), IntDef("z", 0)}),
                 mkList<Program>({thread("thread1", "t1a", "t1b", "x", "y", "r1", c1),
                                  thread("thread2", "t2a", "t2b", "y", "x", "r2", c2)}));
  });
  return sample;
}

}  // namespace quorvel
