/*
 * ProgInfo rewrites procedures on demand and answers, per set of names, whether a rewritten body
 * touches them, keeping both results per index. Each lookup marks its entry InProgress and pushes
 * a Frame on active_; meeting an InProgress entry means a call cycle, and failCycle names the
 * chain. Once active_ reaches kDeepest, settleFrom computes a post-order of the reachable callees
 * without recursion and settles them leaves first, which keeps the native stack bounded. On an
 * exception the entry goes back to NotYet.
 */
#include "seq/info.h"

#include <stdexcept>
#include <string>

#include "base/failure.h"
#include "model/rewrite.h"
#include "seq/cswitch.h"

namespace quorvel {

// Pushes an index on active_ and pops it on scope exit, so active_ stays correct even when a
// rewrite throws.
class ProgInfo::Frame {
 public:
  Frame(std::vector<std::size_t>& active, std::size_t i) : active_(active) { active_.push_back(i); }
  ~Frame() { active_.pop_back(); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  std::vector<std::size_t>& active_;
};

ProgInfo::ProgInfo(std::int64_t numThreads, std::int64_t k, Names sharedVars, ThreadProcs procedures,
                   std::vector<Names> ownVars)
    : ProgFacts(numThreads, k, std::move(sharedVars), std::move(ownVars)),
      sources_(std::move(procedures)),
      state_(sources_.size(), State::NotYet),
      rewritten_(sources_.size(), nullptr) {
}

std::string_view ProgInfo::name(std::size_t i) const {
  const ThreadProc& src = sources_[i];
  // With a renaming, this is the renamed name, matching how settleFrom looks up calls.
  return src.names != nullptr ? src.names->procName(src.proc->name) : src.proc->name;
}

const NameMap<std::size_t>& ProgInfo::byName() const {
  // Built lazily on first use; for a duplicate name the insert reports nothing added, so the first
  // index keeps the name.
  if (firstByName_.size() == 0) {
    const std::size_t n = sources_.size();
    firstByName_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i + 8 < n) __builtin_prefetch(sources_[i + 8].proc);
      auto [at, added] = firstByName_.insert(name(i));
      if (added) *at = i;
    }
  }
  return firstByName_;
}

Procs ProgInfo::procedures() const {
  return listOf<Proc>(sources_.size(), [this](std::size_t i) { return procedure(i); });
}

const Proc* ProgInfo::procedure(std::size_t i) const {
  const std::size_t n = sources_.size();
  if (i >= n) throw std::out_of_range("no procedure at that position");
  if (state_[i] == State::Done) return rewritten_[i];
  // A body waits for memory at its start; those asked for in order are
  // asked for ahead: two on, the node, one on, its lists.
  if (i + 2 < n) __builtin_prefetch(sources_[i + 2].proc);
  if (i + 1 < n) {
    const Proc* next = sources_[i + 1].proc;
    __builtin_prefetch(next->stmts.data());
    __builtin_prefetch(next->params.data());
    __builtin_prefetch(next->locals.data());
  }
  // An index still InProgress means it was reached again through the chain held in active_.
  if (state_[i] == State::InProgress) failCycle(i);
  // When deep, callees are settled first so that this rewrite finds them Done. settling_ keeps
  // settling from restarting inside itself, and the root may itself be settled, hence the recheck.
  if (active_.size() >= kDeepest && !settling_) {
    settleFrom(sharedVars(), i);
    if (state_[i] == State::Done) return rewritten_[i];
  }
  state_[i] = State::InProgress;
  try {
    Frame frame(active_, i);
    const ThreadProc& src = sources_[i];
    if (src.names != nullptr) {
      ProcNames names(*src.names, src.proc);
      rewritten_[i] = transformNonMainProc(src.thread, *this, *this, sharedVars(), names, src.proc);
    } else {
      rewritten_[i] = transformNonMainProc(src.thread, *this, *this, sharedVars(), src.proc);
    }
  } catch (...) {
    state_[i] = State::NotYet;  // a later question starts afresh
    throw;
  }
  state_[i] = State::Done;
  return rewritten_[i];
}

bool ProgInfo::calleeTouches(const Names& names, std::string_view callee) const {
  const std::size_t* at = byName().find(callee);
  // When a procedure is being worked on, the message names it as the caller.
  if (at == nullptr) {
    std::string msg;
    if (!active_.empty()) {
      msg += "procedure ";
      msg += name(active_.back());
      msg += " calls ";
    } else {
      msg += "call of ";
    }
    msg += callee;
    msg += ", but no thread has a callable procedure of that name";
    throw ProgramFailure(msg);
  }
  return bodyTouches(names, *at);
}

std::vector<ProgInfo::Touch>& ProgInfo::touchTable(const Names& names) const {
  // Elements of an unordered_map stay in place, so a table outlives any
  // table that later questions add.
  std::vector<Touch>& table = touches_[names.id()];
  if (table.empty()) table.resize(sources_.size());
  return table;
}

bool ProgInfo::bodyTouches(const Names& names, std::size_t i) const {
  std::vector<Touch>& table = touchTable(names);
  if (table[i].state == State::Done) return table[i].value;
  if (table[i].state == State::InProgress) failCycle(i);
  if (active_.size() >= kDeepest && !settling_) {
    settleFrom(names, i);
    if (table[i].state == State::Done) return table[i].value;
  }
  // The rewritten body is examined, so a callee's inserted switch blocks count as touching.
  const Proc* body = procedure(i);
  table[i].state = State::InProgress;
  bool value = false;
  try {
    Frame frame(active_, i);
    value = procTouchesShared(names, *this, body);
  } catch (...) {
    table[i].state = State::NotYet;
    throw;
  }
  table[i] = Touch{State::Done, value};
  return value;
}

// Depth-first search without recursion, in post-order. A procedure being
// produced or examined now lies on the way to root, so reaching it closes a
// cycle.
void ProgInfo::settleFrom(const Names& names, std::size_t root) const {
  const std::size_t n = sources_.size();
  std::vector<Touch>& table = touchTable(names);
  if (left_.empty()) {
    left_.assign(n, false);
    met_.assign(n, 0);
  }
  // Two fresh stamps per search spare clearing met_: search marks a node on the current path and
  // search + 1 a finished one. Older stamps are smaller and read as unseen; the third search, for
  // example, uses 6 and 7.
  const std::uint64_t search = 2 * ++searches_;  // met_: search on the path, search + 1 done
  const NameMap<std::size_t>& byName = this->byName();
  std::vector<std::size_t> order;
  // Each path entry owns the slice [begin, end) of calls, and popping the entry truncates calls
  // back to begin.
  std::vector<std::size_t> calls;  // the callees of the procedures on the path, one after another
  struct Step {
    std::size_t proc, begin, next, end;
  };
  std::vector<Step> path;
  auto enter = [&](std::size_t i) {
    met_[i] = search;
    const std::size_t begin = calls.size();
    BlockNames* renaming = sources_[i].names;
    auto visit = [&](const Expr* call) {
      const std::size_t* at = byName.find(renaming != nullptr ? renaming->procName(call->name) : call->name);
      // A call with no known procedure marks the caller left_, leaving it to the ordinary path.
      if (at == nullptr)
        left_[i] = true;
      else
        calls.push_back(*at);
    };
    forEachCall(sources_[i].proc->stmts, visit);
    path.push_back({i, begin, begin, calls.size()});
  };
  enter(root);
  while (!path.empty()) {
    Step& top = path.back();
    const std::size_t node = top.proc;
    if (top.next == top.end) {
      met_[node] = search + 1;
      // A node enters order only after all its callees, so settling in this order rewrites callees
      // before callers. A node marked left_ is skipped and passes the mark to its caller.
      if (!left_[node]) order.push_back(node);
      calls.resize(top.begin);
      path.pop_back();
      if (!path.empty() && left_[node]) left_[path.back().proc] = true;
      continue;
    }
    const std::size_t callee = calls[top.next++];
    // Callees already done, or finished in this search, are not entered; only their left_ mark is
    // inherited.
    const bool settled = state_[callee] == State::Done && table[callee].state == State::Done;
    if (settled || met_[callee] == search + 1) {
      if (left_[callee]) left_[node] = true;
    } else if (met_[callee] == search || left_[callee] || state_[callee] == State::InProgress ||
               table[callee].state == State::InProgress) {
      left_[node] = true;
    } else {
      enter(callee);
    }
  }
  settling_ = true;
  try {
    for (std::size_t i : order) {
      procedure(i);
      bodyTouches(names, i);
    }
  } catch (...) {
    settling_ = false;
    throw;
  }
  settling_ = false;
}

void ProgInfo::failCycle(std::size_t i) const {
  std::string msg = "call cycle among procedures: ";
  std::size_t from = 0;
  while (from < active_.size() && active_[from] != i) ++from;
  std::string_view last;
  for (std::size_t j = from; j < active_.size(); ++j) {
    std::string_view here = name(active_[j]);
    if (j > from && here == last) continue;
    if (j > from) msg += " -> ";
    msg += here;
    last = here;
  }
  if (from < active_.size()) msg += " -> ";
  msg += name(i);
  throw ProgramFailure(msg);
}

}  // namespace quorvel
