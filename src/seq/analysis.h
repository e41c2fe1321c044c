// Shared-access analysis: does an expression, statement or procedure read or
// assign one of the given names, directly or through the procedures it calls?
// Callees are examined in their rewritten form, taken from ProgInfo.
#pragma once

#include "model/repr.h"
#include "seq/info.h"
#include "seq/names.h"

namespace quorvel {

// Throw ProgramFailure when a call they examine has no callee among the
// rewritten procedures, or when the calls lead round in a cycle.
bool exprTouchesShared(const Names& names, const ProgInfo& info, const Expr* e);
bool stmtTouchesShared(const Names& names, const ProgInfo& info, const Stmt* s);
bool procTouchesShared(const Names& names, const ProgInfo& info, const Proc* p);

}  // namespace quorvel
