// The step of a call statement in an entry procedure: save the shared
// variables, make the call with the return pc, and catch a switched-out call.
#pragma once

#include <cstdint>
#include <utility>

#include "model/repr.h"
#include "seq/blocks.h"
#include "seq/facts.h"
#include "seq/names.h"
#include "seq/retpc.h"

namespace quorvel {

// (chunk holding the one step of the call statement s at value p, p + 1).
std::pair<Stmts, mpz_class> callStmtTrans(const ProgFacts& facts, const Stmt* s, const mpz_class& p, std::int64_t t);
// The step itself, with `retPc` as the return-pc argument of the calls.
const Stmt* callStep(const ProgFacts& facts, const Stmt* s, const mpz_class& p, const mpz_class& retPc,
                     std::int64_t t);

// The save block of thread t, built once per thread and shared.
inline Stmts functionBlock(std::int64_t t, const ProgFacts& facts) { return facts.functionBlock(t); }

}  // namespace quorvel
