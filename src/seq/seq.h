// The sequentialization: a concurrent program and the budget K become one
// sequential program.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/repr.h"
#include "seq/info.h"

namespace quorvel {

// The largest budget K translated. The output grows linearly with K (for
// every thread and shared variable two copies per unit of K, declared and
// saved, reset and compared at every call and switch point): the bundled
// two-thread example gives about 540 bytes of Remopla and needs about 2.4 KB
// of memory per unit of K, so at this bound some 0.6 GB written from 2.4 GB
// of memory, while ten times more would not fit an ordinary machine. Numbers
// derived from K (2K + 1 copies) stay far inside 64 bits.
inline constexpr std::int64_t kMaxBudget = 1000000;

// Throws ProgramFailure for input that it cannot translate (a call cycle, a
// call of a procedure that does not exist, a budget above kMaxBudget).
const Program* concToSeq3(std::int64_t k, const ConcProgram* program);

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
const Proc* mainProc(const ProgInfo& info, const std::vector<mpz_class>& endValues, Vars locals,
                     const std::vector<Stmts>& steps);
// if (!((pc_t == e)) && ?) { running := t }; K is not used.
const Stmt* mainCsBlock(std::int64_t k, std::int64_t t, const mpz_class& e);
// hop; "Thread number <t> statements:"; the guarded thread section.
Stmts mainFuncCode(Stmts steps, std::int64_t t, const mpz_class& e);

}  // namespace quorvel
