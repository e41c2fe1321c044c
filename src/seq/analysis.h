// Shared-access analysis: does an expression, statement or procedure read or
// assign one of the given names, directly or through the procedures it calls?
// Callees are examined in their rewritten form, which the procedure table
// answers for.
#pragma once

#include <string_view>

#include "model/repr.h"
#include "seq/names.h"

namespace quorvel {

// What the analysis asks about the procedures a call reaches.
class Callees {
 public:
  // Whether the rewritten body of the first procedure named `callee` touches
  // one of `names`. Throws ProgramFailure when there is no such procedure or
  // when the question leads back into itself through a call cycle.
  virtual bool calleeTouches(const Names& names, std::string_view callee) const = 0;

 protected:
  Callees() = default;
  Callees(const Callees&) = default;
  Callees& operator=(const Callees&) = default;
  ~Callees() = default;
};

// Throw ProgramFailure when a call they examine has no callee among the
// rewritten procedures, or when the calls lead round in a cycle.
bool exprTouchesShared(const Names& names, const Callees& callees, const Expr* e);
bool stmtTouchesShared(const Names& names, const Callees& callees, const Stmt* s);
bool procTouchesShared(const Names& names, const Callees& callees, const Proc* p);

}  // namespace quorvel
