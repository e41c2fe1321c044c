// The record of facts about the program that every part of the
// sequentialization reads: thread count, budget K, shared names, each
// thread's own variables, and the generated blocks each thread repeats.
// Built once, never changed.
#pragma once

#include <cstdint>
#include <vector>

#include "model/repr.h"
#include "seq/budget.h"
#include "seq/names.h"

namespace quorvel {

class ProgFacts {
 public:
  // ownVars[t - 1] holds the names of thread t's own variables (own globals,
  // then entry locals), which a switched-out call must leave as it found them.
  ProgFacts(std::int64_t numThreads, std::int64_t k, Names sharedVars, std::vector<Names> ownVars = {});
  ProgFacts(const ProgFacts&) = delete;
  ProgFacts& operator=(const ProgFacts&) = delete;

  std::int64_t numThreads() const { return numThreads_; }
  Budget budget() const { return budget_; }
  std::int64_t k() const { return budget_.k(); }
  const Names& sharedVars() const { return sharedVars_; }
  // Thread t's own variables; none for a thread not given.
  const Names& ownVars(std::int64_t t) const;

  // Thread t's blocks, the same list at every use: its context-switch block,
  // what its procedures do before they return, and the save and catch blocks
  // around a call step.
  Stmts csBlock(std::int64_t t) const;
  Stmts endBlock(std::int64_t t) const;
  Stmts functionBlock(std::int64_t t) const;
  Stmts catchBlock(std::int64_t t) const;

 private:
  struct Blocks {
    Stmts cs, end, function, catchBlock;
  };
  // A thread beyond the count gets fresh blocks.
  Blocks blocks(std::int64_t t) const;
  Blocks build(std::int64_t t) const;

  std::int64_t numThreads_;
  Budget budget_;
  Names sharedVars_;
  std::vector<Names> ownVars_;
  std::vector<Blocks> blocks_;
};

}  // namespace quorvel
