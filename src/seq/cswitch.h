// Context-switch rewriting of the procedures other than entry procedures: a
// call made by an entry step may switch out at chosen points, run out to its
// caller, and later run again and catch up with the point of the switch.
// Every call of the rewritten bodies passes 0 as its return pc.
#pragma once

#include <cstdint>

#include "model/repr.h"
#include "seq/analysis.h"
#include "seq/blocks.h"
#include "seq/facts.h"
#include "seq/names.h"
#include "seq/rename.h"
#include "seq/retpc.h"

namespace quorvel {

// The procedure with its body rewritten for thread t; `names` are the shared
// variables that the analysis compares against, asking `callees` about calls.
const Proc* transformNonMainProc(std::int64_t t, const ProgFacts& facts, const Callees& callees, const Names& names,
                                 const Proc* p);
// The same for a procedure as written, renamed by `procNames` on the way.
const Proc* transformNonMainProc(std::int64_t t, const ProgFacts& facts, const Callees& callees, const Names& names,
                                 ProcNames& procNames, const Proc* p);
// The walk over a statement list; `flag` records that a shared access may
// already have happened before the list.
Stmts transformProcStmts(std::int64_t t, const ProgFacts& facts, const Callees& callees, const Names& names, bool flag,
                         Stmts stmts);
// Thread t's context-switch block, built once per thread and shared.
inline Stmts csBlock(std::int64_t t, const ProgFacts& facts) { return facts.csBlock(t); }
// if (!(ret)) { s }
const Stmt* ifNotRet(const Stmt* s);

bool isRetStmt(const Stmt* s);
// The expression of the first top-level return of the list; nullptr for none.
const Expr* findRetExpr(Stmts stmts);
const Expr* returnExpr(const Proc* p);

}  // namespace quorvel
