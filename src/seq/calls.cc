/*
 * Builds the step of thread t's call statement at program-counter value p, guarded by pc_t == p
 * and a nondeterministic choice. The budget picks the form: K = -1 blocks, K = 0 makes the call
 * plainly, and K >= 1 puts the thread's save block before the call and its catch block after it,
 * both asked of info.threadBlock. The outermost calls get the given literal as an extra return-pc
 * argument, and calls nested in arguments get 0.
 */
#include "seq/calls.h"

#include <vector>

#include "base/failure.h"
#include "seq/cswitch.h"
#include "seq/instrument.h"

namespace quorvel {

namespace {

const Expr* eq(const Expr* a, const Expr* b) { return Binary(Binop::Eq, a, b); }
const Expr* conj(const Expr* a, const Expr* b) { return Binary(Binop::And, a, b); }

const Expr* stepGuard(std::int64_t t, const mpz_class& p) {
  return conj(eq(VarName(pcName(t)), IntVal(p)), NonDet());
}

// Both operands of an operator get the same literal, so (f() + g()) at p = 3 becomes (f(4) +
// g(4)). Other expression kinds come back unchanged.
const Expr* withReturnPc(const Expr* lit, const Expr* e) {
  switch (e->kind) {
    case Expr::Kind::Call: {
      std::vector<const Expr*> args;
      args.reserve(e->args.size() + 1);
      // Every procedure has the extra parameter, so a call in the arguments
      // needs one too; 0 sets no program counter.
      for (const Expr* a : e->args) args.push_back(addRetPcExpr(0, a));
      args.push_back(lit);
      return Call(e->name, mkList<Expr>(args));
    }
    case Expr::Kind::Unary: return Unary(e->unop, withReturnPc(lit, e->left));
    case Expr::Kind::Binary: return Binary(e->binop, withReturnPc(lit, e->left), withReturnPc(lit, e->right));
    default: return e;
  }
}

const Stmt* callWithReturnPc(const Expr* lit, const Stmt* s) {
  if (s->kind == Stmt::Kind::Assign) return Assign(s->text, withReturnPc(lit, s->expr));
  if (s->kind == Stmt::Kind::Exp) return Exp(withReturnPc(lit, s->expr));
  // Any other statement kind cannot be a call step, and the translation stops with ProgramFailure.
  throw ProgramFailure("a call step needs an assignment or a call statement");
}

}  // namespace

const Stmt* callStep(const ProgInfo& info, const Stmt* s, const mpz_class& p, const mpz_class& retPc, std::int64_t t) {
  const std::int64_t k = info.k();
  const Expr* guard = stepGuard(t, p);
  // This is checked before the call is rewritten, so with K = -1 the statement form is not looked
  // at.
  if (k == -1)
    return If(guard, mkList<Stmt>({CommentStmt("No function call possible!"), Assume(BoolVal(false))}), noElse());
  const Stmt* call = callWithReturnPc(IntVal(retPc), s);
  const Stmt* progress = Assign("progress", BoolVal(true));
  // With no switching there is nothing to save or undo; progress is set after the call.
  if (k == 0) return If(guard, mkList<Stmt>({call, progress}), noElse());
  std::vector<const Stmt*> body;
  // The copies are taken before the call can change shared variables. The catch block after the
  // call reads ret, which a switch-out inside the call sets.
  Stmts save = functionBlock(t, info);
  Stmts catchBlock = info.threadBlock(ProgInfo::Block::CatchBlock, t, [&] { return mainCatchBlock(k, t); });
  body.insert(body.end(), save.begin(), save.end());
  body.push_back(call);
  body.push_back(progress);
  body.push_back(CommentStmt("Post Function Call:"));
  body.insert(body.end(), catchBlock.begin(), catchBlock.end());
  return If(guard, mkList<Stmt>(body), noElse());
}

std::pair<Stmts, mpz_class> callStmtTrans(const ProgInfo& info, const Stmt* s, const mpz_class& p, std::int64_t t) {
  // The return pc is the next value: for p = 4 the call gets 5, and 5 is returned as the next
  // value.
  mpz_class next = p + 1;
  return {mkList<Stmt>({callStep(info, s, p, next, t)}), next};
}

const Stmt* transCallStmt(const mpz_class& p, const Stmt* s) { return callWithReturnPc(IntVal(mpz_class(p + 1)), s); }

const Expr* transCallExpr(const mpz_class& p, const Expr* e) { return withReturnPc(IntVal(mpz_class(p + 1)), e); }

Stmts functionBlock(std::int64_t t, const ProgInfo& info) {
  return info.threadBlock(ProgInfo::Block::FunctionBlock, t, [&] {
    const Names& shared = info.sharedVars();
    const Expr* phase = VarName(mkPhase(t));
    std::vector<const Stmt*> out;
    out.push_back(CommentStmt("Function call: save copy of shared variables"));
    // At phase q this stores copy 2q and then restores copy 0; for K = 1 and x, phase 1 gives
    // x_1_2 := x; x := x_1_0.
    out.push_back(If(eq(phase, IntVal(0)), saveShared(t, 0, shared), noElse()));
    for (std::int64_t q = 1; q <= info.k(); ++q) {
      Stmts save = saveShared(t, 2 * q, shared);
      Stmts reset = setSharedZero(t, q, shared);
      std::vector<const Stmt*> body(save.begin(), save.end());
      body.insert(body.end(), reset.begin(), reset.end());
      out.push_back(If(eq(phase, IntVal(q)), mkList<Stmt>(body), noElse()));
    }
    return mkList<Stmt>(out);
  });
}

Stmts saveShared(std::int64_t t, std::int64_t j, const Names& names) {
  std::vector<const Stmt*> out;
  out.reserve(names.size());
  for (std::string_view v : names) out.push_back(Assign(mkSh(v, t, j), VarName(v)));
  return mkList<Stmt>(out);
}

// q is unused, since every phase resets to copy 0.
Stmts setSharedZero(std::int64_t t, std::int64_t /*q*/, const Names& names) {
  std::vector<const Stmt*> out;
  out.reserve(names.size());
  for (std::string_view v : names) out.push_back(Assign(v, VarName(mkSh(v, t, 0))));
  return mkList<Stmt>(out);
}

// A finished call (ret false) resets both phases to 0, and a switched-out one clears ret and
// phase_p. Neither branch fires once phase exceeds k.
Stmts mainCatchBlock(std::int64_t k, std::int64_t t) {
  const Expr* phase = VarName(mkPhase(t));
  const Expr* ret = VarName("ret");
  const Expr* within = Binary(Binop::Leq, phase, IntVal(k));
  return mkList<Stmt>(
      {If(conj(within, Unary(Unop::Not, ret)),
          mkList<Stmt>({Assign(mkPhasePrime(t), IntVal(0)), Assign(mkPhase(t), IntVal(0))}), noElse()),
       If(conj(within, ret), mkList<Stmt>({Assign("ret", BoolVal(false)), Assign(mkPhasePrime(t), IntVal(0))}),
          noElse())});
}

}  // namespace quorvel
