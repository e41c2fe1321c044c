// Outside the run: no translation by the tool reaches anything here. The
// alternative entry (the threads merged without instrumentation), auxiliary
// generators of procedures and statements, and a sample program, kept
// together so that the sequentialization proper does not depend on them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "model/repr.h"
#include "seq/facts.h"
#include "seq/names.h"

namespace quorvel {

// ---- Alternative entry --------------------------------------------------------

// The threads merged under their prefixes, without instrumentation or steps.
const Program* concToSeq(const ConcProgram* program);

// ---- Auxiliary generators ---------------------------------------------------

// "preFunctionCall": each thread's save block, guarded by running == t.
const Proc* callProc(const ProgFacts& facts);
// "postFunctionCall": each thread's catch block, guarded by running == t.
const Proc* catchProc(std::int64_t k, std::int64_t n);
// [maybeCS()]
Stmts csBlockCall();
// "maybeCS": a call of itself per thread, guarded by running == t.
const Proc* csProc(const ProgFacts& facts);
// True for an assignment whose value has a call.
bool stmtHasCall(const Stmt* s);

// (steps, end value) of a statement list from value 1.
std::pair<Stmts, mpz_class> transformStmts(const ProgFacts& facts, std::int64_t t, Stmts stmts);
// The procedure with its body turned into steps.
const Proc* transformProc(std::int64_t t, const ProgFacts& facts, const Proc* proc);

// Each procedure with its name, locals and the block's globals under the
// block's prefix.
Procs progProcs(const Program* block);
// The block's own globals under its prefix.
Vars progGVars(const Program* block);

// f applied n times to x.
template <class F, class T>
T iter(F&& f, T x, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) x = f(x);
  return x;
}

// ---- Sample -----------------------------------------------------------------

// A small two-thread program.
const ConcProgram* pr2();

}  // namespace quorvel
