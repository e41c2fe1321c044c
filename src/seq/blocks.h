// The generated blocks that every thread repeats at its switch points and
// around its calls; the record of program facts builds each once per thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/repr.h"
#include "seq/names.h"

namespace quorvel {

// The three statements of thread t's context-switch block for budget K.
Stmts buildCsBlock(std::int64_t t, std::int64_t k, const Names& shared);
// All shared variables equal their copy j (true for none).
const Expr* compShared(std::int64_t t, std::int64_t j, const Names& names);
// (v == v_t_j)
const Expr* compEq(std::string_view v, std::int64_t t, std::int64_t j);
// ((v == v_t_j) && e)
const Expr* compTwoShared(std::int64_t t, std::int64_t j, std::string_view v, const Expr* e);

// The save block of thread t before a call; the first attempt of a call also
// saves the thread's own variables as copy 0.
Stmts buildFunctionBlock(std::int64_t t, std::int64_t k, const Names& shared, const Names& own);
// v_t_j := v for each name v.
Stmts saveShared(std::int64_t t, std::int64_t j, const Names& names);
// v := v_t_0 for each name v.
Stmts setSharedZero(std::int64_t t, const Names& names);
// if (phase_t == q) { v := v_t_(2q-1) for each name v }
const Stmt* setSharedBlock(std::int64_t t, const Names& names, std::int64_t q);
// The two statements after a call that reset the phases, or clear ret and
// undo what the abandoned run left behind: the own variables go back to copy
// 0 and the shared ones (when there are any) to the copy taken at the switch.
Stmts mainCatchBlock(std::int64_t k, std::int64_t t, const Names& own = {}, const Names& shared = {});

}  // namespace quorvel
