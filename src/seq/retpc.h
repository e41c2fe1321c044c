// The return-pc rule. Every procedure other than an entry has a last
// parameter `retpc`, and every call passes a return value for it: a call step
// of an entry procedure passes the value at which its thread goes on, every
// other call 0. When the callee ends without being switched out it sets its
// thread's program counter to retpc. A jump that the steps redirect (the end
// of a loop body, say) redirects the return value of a call step with it.
#pragma once

#include <cstdint>
#include <vector>

#include "model/repr.h"
#include "model/rewrite.h"

namespace quorvel {

// The parameters with "int retpc" appended; a "void" among them is dropped,
// so "f(void)" becomes "f(int retpc)".
Vars withRetPcParam(Vars params);
// Whether d is the retpc parameter, which keeps its name under renaming.
bool isRetPcParam(const Var* d);

// 0 appended as the last argument of every call, at any depth: the calls of
// the procedures other than entries.
const Expr* withRetPcZero(const Expr* e);
const Stmt* withRetPcZero(const Stmt* s);
// n appended as the last argument of every call, at any depth.
const Expr* addRetPcExpr(const mpz_class& n, const Expr* e);
const Stmt* addRetPcStmt(const mpz_class& n, const Stmt* s);
Stmts addRetPcStmts(const mpz_class& n, Stmts stmts);
const Proc* addRetPcProc(const mpz_class& n, const Proc* p);

// The call statement of the step at value p of an entry procedure, with
// p + 1 appended to every call its value reaches through operators; calls
// inside their arguments get 0. Throws ProgramFailure for a statement that
// is neither an assignment nor a call.
const Stmt* transCallStmt(const mpz_class& p, const Stmt* s);
const Expr* transCallExpr(const mpz_class& p, const Expr* e);
// The same with the return value given.
const Stmt* callWithReturnPc(const mpz_class& retPc, const Stmt* s);

// The return value of every call reached through operators redirected:
// `to` gives the literal a jump to a value goes to instead, or nullptr where
// the jump stays.
template <class To>
const Expr* redirectReturnPc(const To& to, const Expr* e) {
  auto at = [&to](const Expr* x, const auto&) -> const Expr* {
    if (x->kind != Expr::Kind::Call) return nullptr;
    if (x->args.empty() || x->args.back()->kind != Expr::Kind::IntVal) return x;
    const Expr* target = to(*x->args.back()->intVal);
    if (target == nullptr) return x;
    std::vector<const Expr*> args(x->args.begin(), x->args.end());
    args.back() = target;
    return Call(x->name, mkList<Expr>(args));
  };
  return exprRewrite(at)(e);
}

// What a procedure of thread t does before it returns: set pc_t to retpc
// only when it has not been switched out and retpc > 0 (every call other
// than a call step passes 0).
Stmts endOfFunctionBlock(std::int64_t t);
// The same where no switch happens (K = 0).
Stmts endOfFunctionBlockK0(std::int64_t t);

}  // namespace quorvel
