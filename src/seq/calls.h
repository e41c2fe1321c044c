// The step of a call statement in an entry procedure: save the shared
// variables, make the call with the return pc, and catch a switched-out call.
#pragma once

#include <cstdint>
#include <utility>

#include "model/repr.h"
#include "seq/info.h"
#include "seq/names.h"

namespace quorvel {

// (chunk holding the one step of the call statement s at value p, p + 1).
std::pair<Stmts, mpz_class> callStmtTrans(const ProgInfo& info, const Stmt* s, const mpz_class& p, std::int64_t t);
// The step itself, with `retPc` as the return-pc argument of the calls.
const Stmt* callStep(const ProgInfo& info, const Stmt* s, const mpz_class& p, const mpz_class& retPc, std::int64_t t);

// The call statement with p + 1 appended to every call its value reaches
// through operators; calls inside their arguments get 0.
const Stmt* transCallStmt(const mpz_class& p, const Stmt* s);
const Expr* transCallExpr(const mpz_class& p, const Expr* e);

// The save block of thread t, built once per thread and shared; the first
// attempt of a call also saves the thread's own variables as copy 0.
Stmts functionBlock(std::int64_t t, const ProgInfo& info);
// v_t_j := v for each name v.
Stmts saveShared(std::int64_t t, std::int64_t j, const Names& names);
// v := v_t_0 for each name v; q is not used.
Stmts setSharedZero(std::int64_t t, std::int64_t q, const Names& names);
// if (phase_t == q) { v := v_t_(2q-1) for each name v }
const Stmt* setSharedBlock(std::int64_t t, const Names& names, std::int64_t q);
// The two statements after a call that reset the phases, or clear ret and
// undo what the abandoned run left behind: the own variables go back to copy
// 0 and the shared ones (when there are any) to the copy taken at the switch.
Stmts mainCatchBlock(std::int64_t k, std::int64_t t, const Names& own = {}, const Names& shared = {});

}  // namespace quorvel
