/*
 * Builds each thread's four generated blocks once, at construction, and hands out copies by thread
 * number. Which end block a thread gets depends on whether the budget allows switching. A thread
 * number outside 1..numThreads has its blocks built afresh on every request, and an own-variable
 * lookup outside the given list yields an empty set.
 */
#include "seq/facts.h"

#include "seq/blocks.h"
#include "seq/retpc.h"

namespace quorvel {

ProgFacts::ProgFacts(std::int64_t numThreads, std::int64_t k, Names sharedVars, std::vector<Names> ownVars)
    : numThreads_(numThreads), budget_(k), sharedVars_(std::move(sharedVars)), ownVars_(std::move(ownVars)) {
  blocks_.reserve(static_cast<std::size_t>(numThreads_));
  // Slot t - 1 holds thread t's blocks, which is the indexing blocks() relies on.
  for (std::int64_t t = 1; t <= numThreads_; ++t) blocks_.push_back(build(t));
}

const Names& ProgFacts::ownVars(std::int64_t t) const {
  static const Names none;
  if (t < 1 || static_cast<std::size_t>(t) > ownVars_.size()) return none;
  return ownVars_[static_cast<std::size_t>(t - 1)];
}

ProgFacts::Blocks ProgFacts::build(std::int64_t t) const {
  // A budget that allows no switching gets the end block that only sets the program counter,
  // without the phase check or assume(false).
  Stmts end = budget_.noSwitching() ? endOfFunctionBlockK0(t) : endOfFunctionBlock(t);
  return {buildCsBlock(t, k(), sharedVars_), end,
          buildFunctionBlock(t, k(), sharedVars_, ownVars(t)), mainCatchBlock(k(), t, ownVars(t), sharedVars_)};
}

ProgFacts::Blocks ProgFacts::blocks(std::int64_t t) const {
  if (t >= 1 && static_cast<std::size_t>(t) <= blocks_.size()) return blocks_[static_cast<std::size_t>(t - 1)];
  return build(t);
}

Stmts ProgFacts::csBlock(std::int64_t t) const { return blocks(t).cs; }
Stmts ProgFacts::endBlock(std::int64_t t) const { return blocks(t).end; }
Stmts ProgFacts::functionBlock(std::int64_t t) const { return blocks(t).function; }
Stmts ProgFacts::catchBlock(std::int64_t t) const { return blocks(t).catchBlock; }

}  // namespace quorvel
