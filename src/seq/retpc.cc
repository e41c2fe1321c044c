/*
 * Adds the return-pc argument and parameter to the program tree. Parameter lists get a trailing
 * "int retpc". Calls get one more last argument through exprRewrite: either the same literal at
 * every depth, or, for a call step, the step's literal on the outer calls and 0 on calls inside
 * their arguments. Statements are handled by mapping each of their expressions. endOfFunctionBlock
 * and endOfFunctionBlockK0 build the code a procedure of thread t runs before it returns, which
 * copies retpc into the thread's pc.
 */
#include "seq/retpc.h"

#include "base/failure.h"
#include "seq/build.h"

namespace quorvel {

namespace {

// The static builds the VarName once, on first use, and returns that same node to every later
// caller.
const Expr* retPcVar() {
  static const Expr* e = permanent([] { return VarName(kRetPc); });
  return e;
}

// lit appended to every call, at any depth.
auto everyCall(const Expr* lit) {
  // map.args rewrites the arguments with this same rule first, so every nested call gets lit too:
  // with n as lit, f(g(1)) becomes f(g(1, n), n).
  return exprRewrite([lit](const Expr* e, const auto& map) -> const Expr* {
    if (e->kind != Expr::Kind::Call) return nullptr;
    Exprs args = map.args(e);
    std::vector<const Expr*> all(args.begin(), args.end());
    all.push_back(lit);
    return Call(e->name, mkList<Expr>(all));
  });
}

// lit appended to the calls reached through operators, 0 to those in their
// arguments.
const Expr* withReturnPc(const Expr* lit, const Expr* e) {
  // The rule returns the whole new call, so its arguments go through withRetPcZero instead of this
  // rule: with lit 5, f(g(1)) becomes f(g(1, 0), 5).
  return exprRewrite([lit](const Expr* x, const auto&) -> const Expr* {
    if (x->kind != Expr::Kind::Call) return nullptr;
    std::vector<const Expr*> args;
    args.reserve(x->args.size() + 1);
    for (const Expr* a : x->args) args.push_back(withRetPcZero(a));
    args.push_back(lit);
    return Call(x->name, mkList<Expr>(args));
  })(e);
}

}  // namespace

Vars withRetPcParam(Vars params) {
  std::vector<const Var*> out;
  out.reserve(params.size() + 1);
  for (const Var* v : params)
    if (v->kind != Var::Kind::VoidDecl) out.push_back(v);
  out.push_back(IntDecl(kRetPc));
  return mkList<Var>(out);
}

bool isRetPcParam(const Var* d) { return d->kind == Var::Kind::IntDecl && d->text == kRetPc; }

const Expr* withRetPcZero(const Expr* e) {
  static const auto zeroes = everyCall(zeroLit());
  return zeroes(e);
}

const Stmt* withRetPcZero(const Stmt* s) {
  return mapStmtExprs(s, [](const Expr* e) { return withRetPcZero(e); });
}

const Expr* addRetPcExpr(const mpz_class& n, const Expr* e) { return everyCall(IntVal(n))(e); }

const Stmt* addRetPcStmt(const mpz_class& n, const Stmt* s) { return mapStmtExprs(s, everyCall(IntVal(n))); }

Stmts addRetPcStmts(const mpz_class& n, Stmts stmts) { return mapStmtExprs(stmts, everyCall(IntVal(n))); }

const Proc* addRetPcProc(const mpz_class& n, const Proc* p) {
  Stmts body = addRetPcStmts(n, p->stmts);
  // When no call changed, p itself is returned, so an unchanged procedure keeps its identity.
  return sameList(body, p->stmts) ? p : mkProc(p->type, p->name, p->params, p->locals, body);
}

const Stmt* callWithReturnPc(const mpz_class& retPc, const Stmt* s) {
  const Expr* lit = IntVal(retPc);
  if (s->kind == Stmt::Kind::Assign) return Assign(s->text, withReturnPc(lit, s->expr));
  if (s->kind == Stmt::Kind::Exp) return Exp(withReturnPc(lit, s->expr));
  throw ProgramFailure("a call step needs an assignment or a call statement");
}

// The step at value p passes p + 1; for example, step 3 passes 4.
const Stmt* transCallStmt(const mpz_class& p, const Stmt* s) { return callWithReturnPc(p + 1, s); }

const Expr* transCallExpr(const mpz_class& p, const Expr* e) { return withReturnPc(IntVal(mpz_class(p + 1)), e); }

Stmts endOfFunctionBlock(std::int64_t t) {
  // If the primed phase differs from the phase, assume(false) cuts this path off.
  const Stmt* setPc = If(eq(VarName(mkPhasePrime(t)), VarName(mkPhase(t))), mkList<Stmt>({Assign(mkPc(t), retPcVar())}),
                         mkList<Stmt>({Assume(BoolVal(false))}));
  return mkList<Stmt>({HopStmt(), CommentStmt("Update the program counter value."),
                       If(conj(notRet(), Binary(Binop::Ge, retPcVar(), IntVal(0))), mkList<Stmt>({setPc}), noElse())});
}

Stmts endOfFunctionBlockK0(std::int64_t t) {
  return mkList<Stmt>({HopStmt(), CommentStmt("Update the program counter value."),
                       If(Binary(Binop::Ge, retPcVar(), IntVal(0)), mkList<Stmt>({Assign(mkPc(t), retPcVar())}),
                          noElse())});
}

}  // namespace quorvel
