#include "seq/calls.h"

#include <vector>

#include "model/failure.h"
#include "seq/cswitch.h"
#include "seq/instrument.h"

namespace quorvel {

namespace {

const Expr* eq(const Expr* a, const Expr* b) { return Binary(Binop::Eq, a, b); }
const Expr* conj(const Expr* a, const Expr* b) { return Binary(Binop::And, a, b); }

void append(std::vector<const Stmt*>& out, Stmts list) { out.insert(out.end(), list.begin(), list.end()); }

const Expr* stepGuard(std::int64_t t, const mpz_class& p) {
  return conj(eq(VarName(pcName(t)), IntVal(p)), NonDet());
}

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
  throw ProgramFailure("a call step needs an assignment or a call statement");
}

}  // namespace

const Stmt* callStep(const ProgInfo& info, const Stmt* s, const mpz_class& p, const mpz_class& retPc, std::int64_t t) {
  const std::int64_t k = info.k();
  const Expr* guard = stepGuard(t, p);
  if (k == -1)
    return If(guard, mkList<Stmt>({CommentStmt("No function call possible!"), Assume(BoolVal(false))}), noElse());
  const Stmt* call = callWithReturnPc(IntVal(retPc), s);
  const Stmt* progress = Assign("progress", BoolVal(true));
  if (k == 0) return If(guard, mkList<Stmt>({call, progress}), noElse());
  std::vector<const Stmt*> body;
  Stmts save = functionBlock(t, info);
  Stmts catchBlock = info.threadBlock(ProgInfo::Block::CatchBlock, t,
                                     [&] { return mainCatchBlock(k, t, info.ownVars(t), info.sharedVars()); });
  append(body, save);
  body.push_back(call);
  body.push_back(progress);
  body.push_back(CommentStmt("Post Function Call:"));
  append(body, catchBlock);
  return If(guard, mkList<Stmt>(body), noElse());
}

std::pair<Stmts, mpz_class> callStmtTrans(const ProgInfo& info, const Stmt* s, const mpz_class& p, std::int64_t t) {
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
    std::vector<const Stmt*> first;
    append(first, saveShared(t, 0, shared));
    append(first, saveShared(t, 0, info.ownVars(t)));
    out.push_back(If(eq(phase, IntVal(0)), mkList<Stmt>(first), noElse()));
    for (std::int64_t q = 1; q <= info.k(); ++q) {
      Stmts save = saveShared(t, 2 * q, shared);
      Stmts reset = setSharedZero(t, q, shared);
      std::vector<const Stmt*> body(save.begin(), save.end());
      append(body, reset);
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

Stmts setSharedZero(std::int64_t t, std::int64_t /*q*/, const Names& names) {
  std::vector<const Stmt*> out;
  out.reserve(names.size());
  for (std::string_view v : names) out.push_back(Assign(v, VarName(mkSh(v, t, 0))));
  return mkList<Stmt>(out);
}

const Stmt* setSharedBlock(std::int64_t t, const Names& names, std::int64_t q) {
  std::vector<const Stmt*> load;
  load.reserve(names.size());
  for (std::string_view v : names) load.push_back(Assign(v, VarName(mkSh(v, t, 2 * q - 1))));
  return If(eq(VarName(mkPhase(t)), IntVal(q)), mkList<Stmt>(load), noElse());
}

Stmts mainCatchBlock(std::int64_t k, std::int64_t t, const Names& own, const Names& shared) {
  const Expr* phase = VarName(mkPhase(t));
  const Expr* ret = VarName("ret");
  const Expr* within = Binary(Binop::Leq, phase, IntVal(k));
  std::vector<const Stmt*> undo = {Assign("ret", BoolVal(false)), Assign(mkPhasePrime(t), IntVal(0))};
  append(undo, setSharedZero(t, 0, own));
  // Since the switch only the abandoned run has assigned shared variables,
  // so the values at the switch are the ones the other threads may see.
  if (!shared.empty())
    for (std::int64_t q = 1; q <= k; ++q) undo.push_back(setSharedBlock(t, shared, q));
  return mkList<Stmt>(
      {If(conj(within, Unary(Unop::Not, ret)),
          mkList<Stmt>({Assign(mkPhasePrime(t), IntVal(0)), Assign(mkPhase(t), IntVal(0))}), noElse()),
       If(conj(within, ret), mkList<Stmt>(undo), noElse())});
}

}  // namespace quorvel
