// Alternative entry and auxiliary generators of procedures and statements.
// No run of the translator uses them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "model/repr.h"
#include "seq/info.h"
#include "seq/names.h"

namespace quorvel {

// The threads merged under their prefixes, without instrumentation or steps.
const Program* concToSeq(const ConcProgram* program);

// "preFunctionCall": each thread's save block, guarded by running == t.
const Proc* callProc(const ProgInfo& info);
// "postFunctionCall": each thread's catch block, guarded by running == t.
const Proc* catchProc(std::int64_t k, std::int64_t n);
// [maybeCS()]
Stmts csBlockCall(std::int64_t t, const ProgInfo& info);
// "maybeCS": a call of itself per thread, guarded by running == t.
const Proc* csProc(const ProgInfo& info);
// True for an assignment whose value has a call.
bool stmtHasCall(const Stmt* s);

// (steps, end value) of a statement list from value 1.
std::pair<Stmts, mpz_class> transformStmts(const ProgInfo& info, std::int64_t t, Stmts stmts);
// The procedure with its body turned into steps.
const Proc* transformProc(std::int64_t t, const ProgInfo& info, const Proc* proc);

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

}  // namespace quorvel
