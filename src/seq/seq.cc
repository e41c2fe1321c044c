/*
 * Turns a concurrent program and a budget K into one sequential program. Each thread's entry
 * procedure is renamed and rewritten, then flattened into guarded steps numbered from 1 under that
 * thread's pc. Every other procedure goes into a ProgInfo, which both guides the step building and
 * supplies the rewritten procedures that follow main. The generated main repeats a loop: it
 * nondeterministically picks an unfinished thread, runs that thread's steps, and stops after a
 * pass in which no step set progress.
 */
#include "seq/seq.h"

#include <string>

#include "base/failure.h"
#include "model/rewrite.h"
#include "seq/info.h"
#include "seq/instrument.h"
#include "seq/rename.h"
#include "seq/steps.h"

namespace quorvel {

namespace {

// True while thread t's pc differs from e, the first value past its steps. For example, a thread
// whose two statements take values 1 and 2 ends at 3.
const Expr* unfinished(std::int64_t t, const mpz_class& e) {
  return Unary(Unop::Not, Binary(Binop::Eq, VarName(mkPc(t)), IntVal(e)));
}

}  // namespace

// Each later thread's block may overwrite running, so any unfinished thread can win the draw. If
// no draw succeeds, running keeps the thread chosen in the previous pass.
const Stmt* mainCsBlock(std::int64_t t, const mpz_class& e) {
  return If(Binary(Binop::And, unfinished(t, e), NonDet()), mkList<Stmt>({Assign(kRunning, IntVal(t))}), noElse());
}

// The section runs only for the thread now running and only until its pc reaches e. Each step
// inside still tests its own pc value.
Stmts mainFuncCode(Stmts steps, std::int64_t t, const mpz_class& e) {
  const Expr* cond =
      Binary(Binop::And, unfinished(t, e), Binary(Binop::Eq, VarName(kRunning), IntVal(t)));
  return mkList<Stmt>({HopStmt(), CommentStmt(internConcat({"Thread number ", std::to_string(t), " statements:"})),
                       If(cond, steps, noElse())});
}

// endValues fixes the thread count, and steps is read at the same positions, so it needs at least
// that many entries. Threads are numbered from 1.
const Proc* mainProc(const std::vector<mpz_class>& endValues, Vars locals, const std::vector<Stmts>& steps) {
  std::vector<const Stmt*> loop = {HopStmt(), CommentStmt("Reset progress to none (false):"),
                                   Assign(kProgress, BoolVal(false)), HopStmt(), HopStmt(),
                                   CommentStmt("Context switch block:")};
  for (std::size_t i = 0; i < endValues.size(); ++i)
    loop.push_back(mainCsBlock(static_cast<std::int64_t>(i + 1), endValues[i]));
  loop.push_back(HopStmt());
  loop.push_back(CommentStmt("The proper thread statements:"));
  for (std::size_t i = 0; i < endValues.size(); ++i) {
    Stmts section = mainFuncCode(steps[i], static_cast<std::int64_t>(i + 1), endValues[i]);
    loop.insert(loop.end(), section.begin(), section.end());
  }
  loop.push_back(HopStmt());
  Stmts body = mkList<Stmt>({HopStmt(), CommentStmt("Main Loop .. stops when no progress is made"),
                             While(VarName(kProgress), mkList<Stmt>(loop))});
  return mkProc("void", "main", {}, locals, body);
}

// Declarations come out in this order: instrumentation, own-variable copies (only when switching),
// each thread's globals, and the shared variables last.
const Program* concToSeq3(std::int64_t k, const ConcProgram* program) {
  const Budget budget(k);
  // Refusing here, before anything is derived from K, keeps counts such as 2K + 1 copies exact.
  if (budget.tooLarge())
    throw ProgramFailure("the context switch budget K is above " + std::to_string(kMaxBudget));
  const std::int64_t n = static_cast<std::int64_t>(program->programs.size());

  std::vector<std::string_view> sharedNames;
  for (const Var* v : program->shared) sharedNames.push_back(varName(v));
  const Names shared(sharedNames);

  // Each block's names, renamed on the way: the entries here, the other
  // procedures as the table rewrites them.
  std::vector<BlockNames> blocks;
  // The reservation matters: others keeps pointers into blocks, and a reallocation would leave
  // them dangling.
  blocks.reserve(static_cast<std::size_t>(n));
  std::vector<const Proc*> entries;
  ThreadProcs others;
  std::size_t sources = 0;
  for (const Program* block : program->programs) sources += block->procs.size();
  // sources counts every procedure, entries included, so it bounds the size of others.
  others.reserve(sources);
  for (std::int64_t t = 1; t <= n; ++t) {
    BlockNames& names = blocks.emplace_back(program->programs[t - 1], shared);
    const Proc* entry = names.entry();
    ProcNames entryNames(names, entry);
    ProcRewrite rename(entryNames, false);
    entries.push_back(mkProc(entry->type, entryNames.name(), {}, entryNames.locals(), rename.list(entry->stmts)));
    // When the budget rules out calls, non-entry procedures are neither collected nor emitted. The
    // tests reach this with K = -1.
    if (budget.noCalls()) continue;
    for (const Proc* p : program->programs[t - 1]->procs)
      if (p != entry) others.push_back({t, p, &names});
  }

  std::vector<Vars> ownDecls;
  std::vector<Names> ownNames;
  for (std::int64_t t = 1; t <= n; ++t) {
    // Per the tests, a thread's own variables are its globals under the thread prefix, followed by
    // its entry locals.
    ownDecls.push_back(ownVars(program->programs[t - 1], entries[t - 1]));
    std::vector<std::string_view> names;
    for (const Var* v : ownDecls.back()) names.push_back(varName(v));
    ownNames.emplace_back(std::move(names));
  }
  const ProgInfo info(n, k, Names(std::move(sharedNames)), std::move(others), std::move(ownNames));

  std::vector<Stmts> steps;
  std::vector<mpz_class> ends;
  for (std::int64_t t = 1; t <= n; ++t) {
    // Values start at 1, matching pc's initial value. e is the value just past the thread's last
    // step and becomes the end value main tests.
    auto [s, e] = transformStmtsAcc(info, {}, 1, t, entries[t - 1]->stmts);
    steps.push_back(s);
    ends.push_back(e);
  }

  std::vector<const Var*> locals;
  // main declares every entry's renamed locals, in thread order.
  for (const Proc* e : entries) locals.insert(locals.end(), e->locals.begin(), e->locals.end());

  std::vector<const Var*> decls;
  Vars instr = seqVars(n, k, program->shared);
  decls.insert(decls.end(), instr.begin(), instr.end());
  if (budget.switching()) {
    Vars copies = ownVarCopies(ownDecls);
    decls.insert(decls.end(), copies.begin(), copies.end());
  }
  for (const Program* block : program->programs) {
    Vars own = progGVarsWithComment(block);
    decls.insert(decls.end(), own.begin(), own.end());
  }
  decls.push_back(CommentDecl("Shared Variables."));
  decls.insert(decls.end(), program->shared.begin(), program->shared.end());

  const Proc* main = mainProc(ends, mkList<Var>(locals), steps);
  // main comes first, then every procedure ProgInfo produced, in its order.
  Procs procs = listOf<Proc>(info.procedureCount() + 1,
                             [&](std::size_t i) { return i == 0 ? main : info.procedure(i - 1); });
  return Prog("Name", "main", mkList<Var>(decls), procs);
}

}  // namespace quorvel
