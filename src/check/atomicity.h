// Outside the run: the atomicity check, does every statement touch at most
// one shared variable? No step of a translation run calls it.
//
// A pure function of a concurrent program, with its own printer that writes
// expressions in the surface form of the input language for the messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/repr.h"

namespace quorvel {

// (flag, message). A passing verdict is (true, ""); a failing one carries one
// line per offending statement or expression, joined by line feeds, without a
// final line feed.
struct Verdict {
  bool flag = true;
  std::string message;

  friend bool operator==(const Verdict&, const Verdict&) = default;
};

Verdict checkAtomicity(const ConcProgram* program);
Verdict checkAtomicityProgs(Programs programs, Vars shared);
Verdict checkAtomicityProg(const Program* program, Vars shared);
Verdict checkAtomicityProcs(Procs procs, Vars shared);
Verdict checkAtomicityProc(const Proc* proc, Vars shared);
Verdict checkStmtsAtomic(Stmts stmts, Vars shared);
Verdict checkStmtAtomic(const Stmt* stmt, Vars shared);
Verdict checkExprAtomic(const Expr* expr, Vars shared);

// Flags joined by conjunction, messages by one line feed (an empty message
// adds nothing).
Verdict combCheck(Verdict a, Verdict b);

// Occurrences of shared names; every occurrence counts, callee names too.
std::int64_t getNbReadWriteShrdVar_expr(const Expr* expr, Vars shared);
std::int64_t getNbReadWriteShrdVar_exprs(Exprs exprs, Vars shared);
std::int64_t getNbReadWriteShrdVar_varname(std::string_view name, Vars shared);
bool isDeclIn(std::string_view name, Vars decls);

// Surface form without blanks, fully parenthesised: (a&&(x<3)), f(x,-1).
std::string showExp(const Expr* expr);
std::string showExps(Exprs exprs);
std::string showBinOp(Binop op);
std::string showUnOp(Unop op);

}  // namespace quorvel
