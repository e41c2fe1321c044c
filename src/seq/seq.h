// The sequentialization: a concurrent program and the budget K become one
// sequential program.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/repr.h"
#include "seq/budget.h"
#include "seq/facts.h"

namespace quorvel {

// Throws ProgramFailure for input that it cannot translate (a call cycle, a
// call of a procedure that does not exist, a budget above kMaxBudget).
const Program* concToSeq3(std::int64_t k, const ConcProgram* program);
// Whether the program built for K may hold a statement more than once: the
// blocks of context switches are built once per thread and shared. It never
// holds a GotoErrStmt.
constexpr bool sharesStatements(std::int64_t k) { return Budget(k).switching(); }

// The elements paired with their positions, counting from 1.
template <class T>
std::vector<std::pair<std::int64_t, T>> addInd(const std::vector<T>& list) {
  std::vector<std::pair<std::int64_t, T>> out;
  out.reserve(list.size());
  std::int64_t i = 0;
  for (const T& x : list) out.emplace_back(++i, x);
  return out;
}

// The generated "main" with its scheduling loop; one end value and one step
// list per thread, in thread order.
const Proc* mainProc(const std::vector<mpz_class>& endValues, Vars locals, const std::vector<Stmts>& steps);
// if (!((pc_t == e)) && ?) { running := t }
const Stmt* mainCsBlock(std::int64_t t, const mpz_class& e);
// hop; "Thread number <t> statements:"; the guarded thread section.
Stmts mainFuncCode(Stmts steps, std::int64_t t, const mpz_class& e);

}  // namespace quorvel
