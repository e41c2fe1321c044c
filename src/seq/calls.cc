#include "seq/calls.h"

#include <vector>

#include "seq/build.h"

namespace quorvel {

const Stmt* callStep(const ProgFacts& facts, const Stmt* s, const mpz_class& p, const mpz_class& retPc,
                     std::int64_t t) {
  const Expr* guard = stepGuard(VarName(mkPc(t)), p);
  if (facts.budget().noCalls())
    return If(guard, mkList<Stmt>({CommentStmt("No function call possible!"), Assume(BoolVal(false))}), noElse());
  const Stmt* call = callWithReturnPc(retPc, s);
  if (facts.budget().noSwitching()) return If(guard, mkList<Stmt>({call, progressStep()}), noElse());
  std::vector<const Stmt*> body;
  append(body, facts.functionBlock(t));
  body.push_back(call);
  body.push_back(progressStep());
  body.push_back(CommentStmt("Post Function Call:"));
  append(body, facts.catchBlock(t));
  return If(guard, mkList<Stmt>(body), noElse());
}

std::pair<Stmts, mpz_class> callStmtTrans(const ProgFacts& facts, const Stmt* s, const mpz_class& p, std::int64_t t) {
  mpz_class next = p + 1;
  return {mkList<Stmt>({callStep(facts, s, p, next, t)}), next};
}

}  // namespace quorvel
