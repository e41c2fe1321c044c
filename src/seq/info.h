// The record of facts about the program that the steps, the call steps, the
// context-switch rewriting and the shared-access analysis read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/repr.h"
#include "seq/names.h"

namespace quorvel {

// A procedure other than an entry procedure, after the thread renaming,
// together with the number of its thread.
struct ThreadProc {
  std::int64_t thread;
  const Proc* proc;
};

// The four facts, in order: thread count, budget K, shared names and the
// rewritten procedures other than entry procedures; besides them the names of
// each thread's own variables (own globals, then entry locals), which a
// switched-out call must leave as it found them.
//
// The rewritten procedures are produced on demand: the rewriting of one
// procedure asks the analysis about its statements, and the analysis of a
// call needs the callee's rewritten body. Each body is produced once and then
// shared by the output and every later question; asking for a body that is
// still being produced means the procedures call each other in a cycle,
// which is reported as a ProgramFailure instead of recursing for ever.
// Before the first question the procedures are settled callees first, so
// that answering one never recurses along a chain of calls.
class ProgInfo {
 public:
  ProgInfo(std::int64_t numThreads, std::int64_t k, Names sharedVars, std::vector<ThreadProc> procedures = {},
           std::vector<Names> ownVars = {});
  ProgInfo(const ProgInfo&) = delete;
  ProgInfo& operator=(const ProgInfo&) = delete;

  std::int64_t numThreads() const { return numThreads_; }
  std::int64_t k() const { return k_; }
  const Names& sharedVars() const { return sharedVars_; }
  // Thread t's own variables; none for a thread not given.
  const Names& ownVars(std::int64_t t) const;

  // Every rewritten procedure, thread 1's first, each thread's in source order.
  Procs procedures() const;
  std::size_t procedureCount() const { return sources_.size(); }
  // The rewritten form of the i-th procedure.
  const Proc* procedure(std::size_t i) const;

  // Whether the rewritten body of the first procedure named `callee` touches
  // one of `names`. Throws ProgramFailure when there is no such procedure or
  // when the question leads back into itself through a call cycle.
  bool calleeTouches(const Names& names, std::string_view callee) const;

  // A generated block of thread t, built once by `build` and shared.
  enum class Block : std::uint8_t { CsBlock, EndOfFunction, EndOfFunctionK0, FunctionBlock, CatchBlock };
  Stmts threadBlock(Block kind, std::int64_t t, const std::function<Stmts()>& build) const;

 private:
  enum class State : std::uint8_t { NotYet, InProgress, Done };
  struct Touch {
    State state = State::NotYet;
    bool value = false;
  };
  // A procedure whose body is being produced or examined, innermost last.
  class Frame;

  bool bodyTouches(const Names& names, std::size_t i) const;
  [[noreturn]] void failCycle(std::size_t i) const;
  // Produces, callees first, the rewritten bodies and the answers about
  // `names` of the procedures whose calls lead only to existing procedures
  // and into no cycle. The others are left to be produced on demand, which
  // reports the cycle or the missing callee.
  void settle(const Names& names) const;
  const std::vector<std::size_t>& calleesFirst() const;

  std::int64_t numThreads_;
  std::int64_t k_;
  Names sharedVars_;
  std::vector<Names> ownVars_;
  std::vector<ThreadProc> sources_;
  std::unordered_map<std::string_view, std::size_t> firstByName_;

  mutable std::vector<State> state_;
  mutable std::vector<const Proc*> rewritten_;
  mutable std::unordered_map<std::uint64_t, std::vector<Touch>> touches_;
  mutable std::vector<std::size_t> active_;
  mutable std::vector<std::size_t> calleesFirst_;
  mutable bool ordered_ = false;
  mutable std::unordered_set<std::uint64_t> settled_;
  mutable std::map<std::pair<Block, std::int64_t>, Stmts> blocks_;
};

}  // namespace quorvel
