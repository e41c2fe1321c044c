// Small builders of the generated statements and expressions, shared by the
// parts of the sequentialization.
#pragma once

#include <vector>

#include "model/repr.h"
#include "seq/names.h"

namespace quorvel {

// (a == b)
inline const Expr* eq(const Expr* a, const Expr* b) { return Binary(Binop::Eq, a, b); }
// (a && b)
inline const Expr* conj(const Expr* a, const Expr* b) { return Binary(Binop::And, a, b); }
// 0, the return pc of every call but those of call steps.
const Expr* zeroLit();
// ret
const Expr* retVar();
// !(ret)
const Expr* notRet();
// progress := true
const Stmt* progressStep();
// ((pc == p) && ?): the guard of the step at value p of the thread whose
// program counter is `pc`.
inline const Expr* stepGuard(const Expr* pc, const mpz_class& p) { return conj(eq(pc, IntVal(p)), NonDet()); }

// A call reachable through operators.
bool exprHasCall(const Expr* e);
// An assignment whose value has a call, or a call used as a statement.
bool isCallStmt(const Stmt* s);

inline void append(std::vector<const Stmt*>& out, Stmts list) { out.insert(out.end(), list.begin(), list.end()); }

// Asks for the statements of a list to be loaded while the first is being
// looked at: walks that read the whole program wait mostly for memory.
inline void prefetch(Stmts stmts) {
  for (const Stmt* s : stmts) __builtin_prefetch(s);
}

// The same list, not merely an equal one.
inline bool sameList(Stmts a, Stmts b) { return a.data() == b.data() && a.size() == b.size(); }

}  // namespace quorvel
