// Entry procedures as guarded steps: the body of a thread's entry procedure
// becomes one flat list of steps under the thread's program counter.
#pragma once

#include <cstdint>
#include <utility>

#include "model/repr.h"
#include "seq/build.h"
#include "seq/facts.h"

namespace quorvel {

// (steps, next value): the statements transformed in order from value p, the
// steps following those of `acc` reversed (acc holds earlier steps, last
// first).
std::pair<Stmts, mpz_class> transformStmtsAcc(const ProgFacts& facts, Stmts acc, const mpz_class& p, std::int64_t t,
                                              Stmts stmts);
// (chunk, next value): the steps of s at value p, last step first.
std::pair<Stmts, mpz_class> transformStmt(const ProgFacts& facts, const Stmt* s, const mpz_class& p, std::int64_t t);

// Every pc_t := old, at any depth through if and while, becomes pc_t := new;
// so does the return-pc argument old of a call statement, so that the
// thread continues where the jump goes.
Stmts shuntPcInStmts(Stmts stmts, const mpz_class& oldValue, const mpz_class& newValue, std::int64_t t);
const Stmt* shuntPcInStmt(const Stmt* s, const mpz_class& oldValue, const mpz_class& newValue, std::int64_t t);

}  // namespace quorvel
