/*
 * Builds the declarations that the sequential program adds: the instrumentation variables (phases,
 * running thread, progress, ret flag, program counters and per-thread copies of each shared
 * variable), a thread's prefixed globals, and copy 0 of each thread's own variables. Names come
 * from the generators in seq/names.h and the prefixing of seq/rename.h, so the declarations here
 * match the names the rewriting writes into statements.
 */
#include "seq/instrument.h"

#include <string>
#include <vector>

#include "seq/budget.h"
#include "seq/rename.h"

namespace quorvel {

namespace {

std::string dec(std::int64_t n) { return std::to_string(n); }

}  // namespace

// Each named kind keeps its kind, and a definition keeps its initial value, so appendVar("3_0",
// int x = -7) gives int x_3_0 = -7; any other kind, such as a comment line, comes back unchanged.
const Var* appendVar(std::string_view suffix, const Var* d) {
  switch (d->kind) {
    case Var::Kind::IntDecl: return IntDecl(internConcat({d->text, "_", suffix}));
    case Var::Kind::BoolDecl: return BoolDecl(internConcat({d->text, "_", suffix}));
    case Var::Kind::IntDef: return renamedVar(d, internConcat({d->text, "_", suffix}));
    case Var::Kind::BoolDef: return BoolDef(internConcat({d->text, "_", suffix}), d->boolVal);
    default: return d;
  }
}

Vars seqVars(std::int64_t n, std::int64_t k, Vars shared) {
  // When the budget does not switch (in the tests, K of 0 or -3), the phase variables, ret and the
  // shared copies are left out, and only running, progress and the program counters are declared.
  const bool switching = Budget(k).switching();
  std::vector<const Var*> out;
  out.push_back(CommentDecl("Instrumentation variables."));
  if (switching) {
    out.push_back(CommentDecl("  Phase and phase prime variables, for each phase."));
    // All phase variables come before all phase-prime variables, so for two threads the order is
    // phase_1 phase_2 phase_p_1 phase_p_2.
    for (std::int64_t t = 1; t <= n; ++t) out.push_back(IntDef(mkPhase(t), 0));
    for (std::int64_t t = 1; t <= n; ++t) out.push_back(IntDef(mkPhasePrime(t), 0));
  }
  out.push_back(CommentDecl("  Current \"running\" thread."));
  out.push_back(IntDef(kRunning, 0));
  out.push_back(CommentDecl("  \"progress\": Force exploration progress."));
  out.push_back(BoolDef(kProgress, true));
  if (switching) {
    out.push_back(CommentDecl("  \"ret\": Used to break out for a context switch from a (maybe nested) function call."));
    out.push_back(BoolDef(kRet, false));
  }
  out.push_back(CommentDecl("  Program counters."));
  // Every program counter starts at 1.
  for (std::int64_t t = 1; t <= n; ++t) out.push_back(IntDef(mkPc(t), 1));
  if (switching) {
    out.push_back(CommentDecl("  Shared variables Instances: SV0, SV1, .. , SV(2*K+1)."));
    // The suffix "<t>_<j>" gives the same text as mkSh(x, t, j); j runs from 0 to 2K, so K = 1
    // gives x_1_0, x_1_1, x_1_2 for thread 1. The order is shared variable first, then thread,
    // then copy, and each copy keeps the declaration's initial value.
    for (const Var* d : shared)
      for (std::int64_t t = 1; t <= n; ++t)
        for (std::int64_t j = 0; j <= 2 * k; ++j) out.push_back(appendVar(internConcat({dec(t), "_", dec(j)}), d));
  }
  return mkList<Var>(out);
}

Vars progGVarsWithComment(const Program* block) {
  std::vector<const Var*> out;
  out.reserve(block->decls.size() + 1);
  // The comment line is added even when the block declares no globals.
  out.push_back(CommentDecl(internConcat({"Thread ", block->name, " global variables."})));
  for (const Var* g : block->decls) out.push_back(prependVar(block->name, g));
  return mkList<Var>(out);
}

Vars ownVars(const Program* block, const Proc* entry) {
  std::vector<const Var*> out;
  auto add = [&](const Var* v) {
    // Declarations whose name is empty, such as comment lines, are dropped.
    if (!varName(v).empty()) out.push_back(v);
  };
  for (const Var* g : block->decls) add(prependVar(block->name, g));
  // The entry's locals are taken as they are, already renamed, with no further prefix.
  for (const Var* l : entry->locals) add(l);
  return mkList<Var>(out);
}

Vars ownVarCopies(const std::vector<Vars>& own) {
  std::vector<const Var*> out;
  out.push_back(CommentDecl("  Thread variables instances: TV0 (own globals and entry locals)."));
  for (std::size_t i = 0; i < own.size(); ++i) {
    const auto t = static_cast<std::int64_t>(i + 1);
    for (const Var* v : own[i]) {
      // Thread number t is the position in `own` plus one, so an empty inner list still uses up a
      // thread number.
      std::string_view copy = mkSh(v->text, t, 0);
      bool isBool = v->kind == Var::Kind::BoolDecl || v->kind == Var::Kind::BoolDef;
      // Only the kind is carried over: a definition becomes a plain declaration, and its initial
      // value is dropped.
      out.push_back(isBool ? BoolDecl(copy) : IntDecl(copy));
    }
  }
  // Only the header comment was added, so no thread has an own variable.
  if (out.size() == 1) return {};
  return mkList<Var>(out);
}

}  // namespace quorvel
