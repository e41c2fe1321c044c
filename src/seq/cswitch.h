// Context-switch rewriting of the procedures other than entry procedures: a
// call made by an entry step may switch out at chosen points, run out to its
// caller, and later run again and catch up with the point of the switch.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/repr.h"
#include "seq/info.h"
#include "seq/names.h"

namespace quorvel {

// The procedure with its body rewritten for thread t; `names` are the shared
// variables that the analysis compares against.
const Proc* transformNonMainProc(std::int64_t t, const ProgInfo& info, const Names& names, const Proc* p);
// The walk over a statement list; `flag` records that a shared access may
// already have happened before the list.
Stmts transformProcStmts(std::int64_t t, const ProgInfo& info, const Names& names, bool flag, Stmts stmts);

// The three statements of thread t's context-switch block, built once per
// thread and shared.
Stmts csBlock(std::int64_t t, const ProgInfo& info);
// All shared variables equal their copy j (true for none).
const Expr* compShared(std::int64_t t, std::int64_t j, const Names& names);
// (v == v_t_j)
const Expr* compEq(std::string_view v, std::int64_t t, std::int64_t j);
// ((v == v_t_j) && e)
const Expr* compTwoShared(std::int64_t t, std::int64_t j, std::string_view v, const Expr* e);
// if (!(ret)) { s }
const Stmt* ifNotRet(const Stmt* s);

// What a procedure does before it returns: set pc_t to retpc when asked to.
Stmts endOfFunctionBlock(std::int64_t t);
Stmts endOfFunctionBlockK0(std::int64_t t);

// n appended as the last argument of every call, at any depth.
const Expr* addRetPcExpr(const mpz_class& n, const Expr* e);
const Stmt* addRetPcStmt(const mpz_class& n, const Stmt* s);
const Proc* addRetPcProc(const mpz_class& n, const Proc* p);

bool isRetStmt(const Stmt* s);
// The expression of the first top-level return of the list; nullptr for none.
const Expr* findRetExpr(Stmts stmts);
const Expr* returnExpr(const Proc* p);

}  // namespace quorvel
