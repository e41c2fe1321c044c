// The procedure table: the rewritten procedures other than entry procedures,
// produced on demand, with the record of program facts they were made from.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/repr.h"
#include "seq/analysis.h"
#include "seq/cswitch.h"
#include "seq/facts.h"
#include "seq/names.h"
#include "seq/rename.h"

namespace quorvel {

// A procedure other than an entry procedure together with the number of its
// thread: after the thread renaming, or as written in its block and renamed
// on the way by `names`.
struct ThreadProc {
  std::int64_t thread;
  const Proc* proc;
  BlockNames* names = nullptr;
};
// A large program has thousands: they live in the arena (see ArenaAllocator).
using ThreadProcs = ArenaVector<ThreadProc>;

// The rewritten procedures are produced on demand: the rewriting of one
// procedure asks the analysis about its statements, and the analysis of a
// call needs the callee's rewritten body. Each body is produced once and then
// shared by the output and every later question; asking for a body that is
// still being produced means the procedures call each other in a cycle,
// which is reported as a ProgramFailure instead of recursing for ever.
// A question leads to the callee's body, whose questions lead further down
// the calls; past kDeepest such levels the procedures below are settled
// callees first, so that a long chain of calls costs no stack.
class ProgInfo : public ProgFacts, public Callees {
 public:
  ProgInfo(std::int64_t numThreads, std::int64_t k, Names sharedVars, ThreadProcs procedures = {},
           std::vector<Names> ownVars = {});
  ProgInfo(const ProgInfo&) = delete;
  ProgInfo& operator=(const ProgInfo&) = delete;

  // Every rewritten procedure, thread 1's first, each thread's in source order.
  Procs procedures() const;
  std::size_t procedureCount() const { return sources_.size(); }
  // The rewritten form of the i-th procedure.
  const Proc* procedure(std::size_t i) const;

  bool calleeTouches(const Names& names, std::string_view callee) const override;

 private:
  enum class State : std::uint8_t { NotYet, InProgress, Done };
  struct Touch {
    State state = State::NotYet;
    bool value = false;
  };
  // A procedure whose body is being produced or examined, innermost last.
  class Frame;

  static constexpr std::size_t kDeepest = 64;

  bool bodyTouches(const Names& names, std::size_t i) const;
  std::vector<Touch>& touchTable(const Names& names) const;
  [[noreturn]] void failCycle(std::size_t i) const;
  // Produces, callees first, the rewritten bodies and the answers about
  // `names` of the procedures reachable from `root` whose calls lead only to
  // existing procedures and into no cycle. The others are left to be
  // produced on demand, which reports the cycle or the missing callee.
  void settleFrom(const Names& names, std::size_t root) const;
  // The i-th procedure's name as renamed.
  std::string_view name(std::size_t i) const;
  // The first procedure of each name, made at the first question.
  const NameMap<std::size_t>& byName() const;

  ThreadProcs sources_;
  mutable NameMap<std::size_t> firstByName_;

  mutable ArenaVector<State> state_;
  mutable ArenaVector<const Proc*> rewritten_;
  mutable std::unordered_map<std::uint64_t, std::vector<Touch>> touches_;
  mutable std::vector<std::size_t> active_;
  // For settleFrom: the procedures known to call a missing one or to lead
  // into a cycle, and the searches that have met each procedure.
  mutable std::vector<bool> left_;
  mutable std::vector<std::uint64_t> met_;
  mutable std::uint64_t searches_ = 0;
  mutable bool settling_ = false;
};

// The context-switch walk over a list for thread t, asking the table about
// the calls.
inline Stmts transformProcStmts(std::int64_t t, const ProgInfo& info, const Names& names, bool flag, Stmts stmts) {
  return transformProcStmts(t, info, info, names, flag, stmts);
}

}  // namespace quorvel
