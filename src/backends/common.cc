#include "backends/common.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "base/failure.h"

namespace quorvel::writers {

bool needsDrawLine(const Stmt* s) {
  switch (s->kind) {
    case Stmt::Kind::Assign:
    case Stmt::Kind::If:
    case Stmt::Kind::While:
    case Stmt::Kind::Ret:
    case Stmt::Kind::Assume:
    case Stmt::Kind::Assert:
      return hasBoolDraw(s->expr);
    case Stmt::Kind::Exp:
      // Only a call is printed; any other expression becomes a skip.
      return s->expr->kind == Expr::Kind::Call && hasBoolDraw(s->expr);
    default:
      return false;
  }
}

std::string indent(std::int64_t n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string(); }

std::string parenthesized(const Expr* e, std::string_view text) {
  return toText([&](Writer& out) { parenthesized(out, e, [&](Writer& w) { w.put(text); }); });
}

void drawLine(Writer& out, std::int64_t n, std::string_view var, std::string_view function) {
  indent(out, n);
  out.put(var).put(" = ").put(function).put("();\n");
}

std::size_t NodeSet::slot(const void* p) const {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(p) * 0x9e3779b97f4a7c15ull;
  std::size_t mask = capacity_ - 1;
  std::size_t i = static_cast<std::size_t>(h >> 32) & mask;
  while (slots_[i] && slots_[i] != p) i = (i + 1) & mask;
  return i;
}

void NodeSet::grow() {
  // A small table on the heap; larger ones, one after the other, in a block
  // on huge pages, which costs one fault where small pages cost one each.
  constexpr std::size_t kSmall = 8192;
  std::size_t capacity = std::max<std::size_t>(64, 2 * capacity_);
  std::size_t bytes = capacity * sizeof(const void*);
  std::unique_ptr<const void*[]> small;
  PageBlock block;
  const void** slots;
  if (capacity <= kSmall) {
    small.reset(new const void*[capacity]());
    slots = small.get();
  } else {
    if (used_ + bytes > large_.size()) {
      // Room for this table and the next, twice as large.
      block = PageBlock(std::max(3 * bytes, PageBlock::kHuge));
      if (!block.data()) throw std::bad_alloc();
      std::swap(block, large_);
      used_ = 0;
    }
    slots = reinterpret_cast<const void**>(large_.data() + used_);  // zeroed
    used_ += bytes;
  }
  const void** old = slots_;
  std::size_t oldCapacity = capacity_;
  slots_ = slots;
  capacity_ = capacity;
  for (std::size_t i = 0; i < oldCapacity; ++i)
    if (old[i]) slots_[slot(old[i])] = old[i];
  if (small) small_ = std::move(small);
}

bool NodeSet::insert(const void* p) {
  if (2 * (count_ + 1) > capacity_) grow();
  std::size_t i = slot(p);
  if (slots_[i]) return false;
  slots_[i] = p;
  ++count_;
  return true;
}

namespace {

// A statement whose lists hold fewer statements, none of them holding
// lists, is cheaper to look into again than to remember; it is not worth
// keeping either.
constexpr std::size_t kFewStmts = 8;

}  // namespace

bool StmtScan::hasGotoErr(Stmts list) {
  // Breadth first: the statements waiting in the queue are far enough
  // ahead to fetch what they point to before it is needed, so that the
  // loads from memory overlap.
  constexpr std::size_t kAhead = 16;
  constexpr std::size_t kFetch = 16;
  queue_.clear();
  auto look = [&](Stmts l) {
    for (const Stmt* s : l) {
      if (s->kind == Stmt::Kind::GotoErrStmt) return true;
      if (holdsLists(s)) {
        __builtin_prefetch(s->body.data());
        __builtin_prefetch(s->elseBody.data());
        queue_.push_back(s);
      }
    }
    return false;
  };
  for (const Stmt* s : list) __builtin_prefetch(s);
  if (look(list)) return true;
  for (std::size_t head = 0; head < queue_.size(); ++head) {
    if (head + kAhead < queue_.size()) {
      const Stmt* a = queue_[head + kAhead];
      for (std::size_t j = 0; j < a->body.size() && j < kFetch; ++j) __builtin_prefetch(a->body[j]);
      for (std::size_t j = 0; j < a->elseBody.size() && j < kFetch; ++j) __builtin_prefetch(a->elseBody[j]);
    }
    const Stmt* s = queue_[head];
    if (seen.contains(s)) {
      shared.insert(s);
      continue;
    }
    std::size_t queued = queue_.size();
    if (look(s->body) || look(s->elseBody)) return true;
    if (queue_.size() > queued || s->body.size() + s->elseBody.size() >= kFewStmts) seen.insert(s);
  }
  return false;
}

ProgramScan::ProgramScan(Procs procs) {
  // Below this many statements at the top of the procedures a second
  // thread costs more than it saves.
  constexpr std::size_t kTwoThreads = 64000;
  // Procedures taken at a time; in order, so that every procedure before
  // the first with a GotoErrStmt is looked at.
  constexpr std::size_t kChunk = 16;
  std::size_t total = 0;
  for (const Proc* p : procs) total += p->stmts.size();
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> found{procs.size()};
  auto work = [&](StmtScan& scan) {
    for (;;) {
      std::size_t from = next.fetch_add(kChunk);
      if (from >= procs.size() || found.load() < from) return;
      for (std::size_t i = from; i < std::min(from + kChunk, procs.size()); ++i) {
        if (!scan.hasGotoErr(procs[i]->stmts)) continue;
        std::size_t seen = found.load();
        while (i < seen && !found.compare_exchange_weak(seen, i)) {
        }
        return;
      }
    }
  };
  StmtScan second;
  std::exception_ptr failure;
  std::thread helper;
  if (total >= kTwoThreads) {
    try {
      helper = std::thread([&] {
        try {
          work(second);
        } catch (...) {
          failure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: this one looks at all.
    }
  }
  work(scan_);
  if (helper.joinable()) helper.join();
  if (failure) std::rethrow_exception(failure);
  firstGotoErr_ = found.load();
  // Met by both threads is met more than once.
  second.shared.forEach([&](const void* s) { scan_.shared.insert(s); });
  second.seen.forEach([&](const void* s) {
    if (scan_.seen.contains(s)) scan_.shared.insert(s);
  });
}

void noText(std::string_view writer, std::string_view what, std::string_view where) {
  std::string msg = "the " + std::string(writer) + " writer has no text for a " + std::string(what);
  if (!where.empty()) msg.append(" ").append(where);
  throw ProgramFailure(msg);
}

}  // namespace quorvel::writers
