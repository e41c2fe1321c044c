#include "seq/info.h"

#include <stdexcept>
#include <string>

#include "base/failure.h"
#include "seq/cswitch.h"

namespace quorvel {

class ProgInfo::Frame {
 public:
  Frame(std::vector<std::size_t>& active, std::size_t i) : active_(active) { active_.push_back(i); }
  ~Frame() { active_.pop_back(); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  std::vector<std::size_t>& active_;
};

ProgInfo::ProgInfo(std::int64_t numThreads, std::int64_t k, Names sharedVars, std::vector<ThreadProc> procedures,
                   std::vector<Names> ownVars)
    : ProgFacts(numThreads, k, std::move(sharedVars), std::move(ownVars)),
      sources_(std::move(procedures)),
      state_(sources_.size(), State::NotYet),
      rewritten_(sources_.size(), nullptr) {
  names_.reserve(sources_.size());
  for (const ThreadProc& src : sources_)
    names_.push_back(src.names != nullptr ? src.names->procName(src.proc->name) : src.proc->name);
}

const NameMap<std::size_t>& ProgInfo::byName() const {
  if (firstByName_.size() == 0) {
    firstByName_.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) {
      auto [at, added] = firstByName_.insert(names_[i]);
      if (added) *at = i;
    }
  }
  return firstByName_;
}

Procs ProgInfo::procedures() const {
  std::vector<const Proc*> all;
  all.reserve(sources_.size());
  for (std::size_t i = 0; i < sources_.size(); ++i) all.push_back(procedure(i));
  return mkList<Proc>(all);
}

const Proc* ProgInfo::procedure(std::size_t i) const {
  if (i >= sources_.size()) throw std::out_of_range("no procedure at that position");
  if (active_.empty() && budget().switching()) settle(sharedVars());
  if (state_[i] == State::Done) return rewritten_[i];
  if (state_[i] == State::InProgress) failCycle(i);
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
  if (at == nullptr) {
    std::string msg;
    if (!active_.empty()) {
      msg += "procedure ";
      msg += names_[active_.back()];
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

bool ProgInfo::bodyTouches(const Names& names, std::size_t i) const {
  if (active_.empty()) settle(names);
  // Elements of an unordered_map stay in place, so `table` outlives any
  // table that the questions below add.
  std::vector<Touch>& table = touches_[names.id()];
  if (table.empty()) table.resize(sources_.size());
  if (table[i].state == State::Done) return table[i].value;
  if (table[i].state == State::InProgress) failCycle(i);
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

void ProgInfo::settle(const Names& names) const {
  if (!settled_.insert(names.id()).second) return;
  if (!ordered_) {
    calleesFirst_ = calleesFirst();
    ordered_ = true;
  }
  for (std::size_t i : calleesFirst_) {
    procedure(i);
    bodyTouches(names, i);
  }
}

// Depth-first search without recursion, in post-order; a procedure that
// calls a missing one, or reaches a cycle or such a procedure, is left out.
std::vector<std::size_t> ProgInfo::calleesFirst() const {
  std::vector<std::size_t> order;
  const std::size_t n = sources_.size();
  std::vector<std::vector<std::size_t>> callees(n);
  std::vector<bool> left(n, false);
  const NameMap<std::size_t>& byName = this->byName();
  for (std::size_t i = 0; i < n; ++i) {
    BlockNames* renaming = sources_[i].names;
    auto visit = [&](const Expr* call) {
      const std::size_t* at = byName.find(renaming != nullptr ? renaming->procName(call->name) : call->name);
      if (at == nullptr)
        left[i] = true;
      else
        callees[i].push_back(*at);
    };
    forEachCall(sources_[i].proc->stmts, visit);
  }
  enum Colour : unsigned char { White, Grey, Black };
  std::vector<Colour> colour(n, White);
  std::vector<std::pair<std::size_t, std::size_t>> path;  // procedure, next callee
  for (std::size_t root = 0; root < n; ++root) {
    if (colour[root] != White) continue;
    colour[root] = Grey;
    path.emplace_back(root, 0);
    while (!path.empty()) {
      const std::size_t node = path.back().first;
      const std::size_t next = path.back().second++;
      if (next == callees[node].size()) {
        colour[node] = Black;
        if (!left[node]) order.push_back(node);
        path.pop_back();
        if (!path.empty() && left[node]) left[path.back().first] = true;
        continue;
      }
      const std::size_t callee = callees[node][next];
      if (colour[callee] == White) {
        colour[callee] = Grey;
        path.emplace_back(callee, 0);
      } else if (colour[callee] == Grey || left[callee]) {
        left[node] = true;
      }
    }
  }
  return order;
}

void ProgInfo::failCycle(std::size_t i) const {
  std::string msg = "call cycle among procedures: ";
  std::size_t from = 0;
  while (from < active_.size() && active_[from] != i) ++from;
  std::string_view last;
  for (std::size_t j = from; j < active_.size(); ++j) {
    std::string_view name = names_[active_[j]];
    if (j > from && name == last) continue;
    if (j > from) msg += " -> ";
    msg += name;
    last = name;
  }
  if (from < active_.size()) msg += " -> ";
  msg += names_[i];
  throw ProgramFailure(msg);
}

}  // namespace quorvel
