#include "check/input_check.h"

#include <array>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/large_stack.h"
#include "seq/seq.h"

namespace quorvel {

namespace {

using Message = std::optional<std::string>;

std::string where(const Program* block) { return "thread " + std::string(block->name) + ": "; }
std::string where(const Program* block, const Proc* proc) {
  return "thread " + std::string(block->name) + ", procedure " + std::string(proc->name) + ": ";
}

// The first call reachable through operators; a call's own arguments lie
// behind that call, so this finds a call whenever the expression holds one,
// and it is the expression's first call in source order.
const Expr* firstCall(const Expr* e) {
  switch (e->kind) {
    case Expr::Kind::Call: return e;
    case Expr::Kind::Unary: return firstCall(e->left);
    case Expr::Kind::Binary: {
      const Expr* c = firstCall(e->left);
      return c ? c : firstCall(e->right);
    }
    default: return nullptr;
  }
}

// The first two calls reachable through operators, in source order; calls
// in their arguments are not counted.
struct OuterCalls {
  const Expr* first = nullptr;
  const Expr* second = nullptr;
};

void outerCalls(const Expr* e, OuterCalls& found) {
  if (found.second) return;
  switch (e->kind) {
    case Expr::Kind::Call: (found.first ? found.second : found.first) = e; return;
    case Expr::Kind::Unary: outerCalls(e->left, found); return;
    case Expr::Kind::Binary:
      outerCalls(e->left, found);
      outerCalls(e->right, found);
      return;
    default: return;
  }
}

// Once the entry names are known to be unique, the entry is the only
// procedure of its block with that name.
const Proc* entryOf(const Program* block) { return block->procs.front(); }

Message checkBudget(std::int64_t k) {
  const std::string is = "the context switch budget K is " + std::to_string(k);
  if (k < 0) return is + "; it must be 0 or greater";
  if (k > kMaxBudget) return is + "; it must be " + std::to_string(kMaxBudget) + " or less";
  return std::nullopt;
}

// Remopla declares every integer with this many bits.
Message checkWidth(std::optional<std::int64_t> bits) {
  if (!bits || *bits >= 1) return std::nullopt;
  return "the default integer width is " + std::to_string(*bits) + " bits; it must be 1 or more";
}

// With K of 1 or more one generated condition compares every shared
// variable with its copy, nesting one level per variable, and every later
// pass recurses on it as on any expression: the parser's expression limit
// for this thread's stack bounds it.
Message checkSharedCount(const ConcProgram* program) {
  const std::size_t most = depthLimitFor(kMaxExprDepth, currentStack().bytes);
  if (program->shared.size() <= most) return std::nullopt;
  return "the program declares " + std::to_string(program->shared.size()) +
         " shared variables; for K of 1 or more it may declare at most " + std::to_string(most);
}

Message checkBlockNames(const ConcProgram* program) {
  std::unordered_set<std::string_view> seen;
  for (const Program* block : program->programs)
    if (!seen.insert(block->name).second)
      return where(block) + "more than one program block is named " + std::string(block->name);
  return std::nullopt;
}

Message checkEntryNames(const ConcProgram* program) {
  for (const Program* block : program->programs) {
    if (block->procs.empty()) return where(block) + "the program block has no procedure";
    const Proc* entry = entryOf(block);
    std::size_t count = 0;
    for (const Proc* p : block->procs) count += p->name == entry->name;
    if (count > 1)
      return where(block, entry) + std::to_string(count) + " procedures are named " + std::string(entry->name) +
             ", the name of the entry procedure; there must be exactly one";
  }
  return std::nullopt;
}

Message checkEntryParams(const ConcProgram* program) {
  for (const Program* block : program->programs) {
    const Proc* entry = entryOf(block);
    for (const Var* v : entry->params)
      if (v->kind != Var::Kind::VoidDecl)
        return where(block, entry) + "the entry procedure declares parameters; it must have none";
  }
  return std::nullopt;
}

// A node is not aligned to a cache line, so it may lie on two.
template <class T>
void prefetchNode(const T* node) {
  __builtin_prefetch(node);
  __builtin_prefetch(reinterpret_cast<const char*>(node) + sizeof(T) - 1);
}

// The block's procedures other than the entry by name, the first of a name
// being the one that calls reach: open addressing over the names, refilled
// in place for every block so that its memory is touched once. A name's
// first eight bytes are kept beside it, which settles most comparisons
// without reading the name itself.
class CalleeTable {
 public:
  void fill(Procs procs) {
    std::size_t size = 16;
    while (size < 2 * procs.size()) size *= 2;
    slots_.assign(size, kEmpty);
    mask_ = size - 1;
    names_.clear();
    names_.reserve(procs.size());
    for (std::uint32_t i = 1; i < procs.size(); ++i) {
      if (i + 8 < procs.size()) prefetchNode(procs[i + 8]);
      if (i + 4 < procs.size()) __builtin_prefetch(procs[i + 4]->name.data());
      std::string_view name = procs[i]->name;
      Key key = keyOf(name);
      std::uint32_t& slot = slotOf(key, name);
      if (slot == kEmpty) {
        slot = static_cast<std::uint32_t>(names_.size());
        names_.push_back(Name{key.head, name.data(), static_cast<std::uint32_t>(name.size()), i});
      }
    }
  }

  // The index of the procedure a call of `name` reaches; kNone for the
  // entry's name and names of no procedure of the block.
  std::uint32_t find(std::string_view name) {
    std::uint32_t slot = slotOf(keyOf(name), name);
    return slot == kEmpty ? kNone : names_[slot].index;
  }

  // Index 0 is the entry, which no call may reach.
  static constexpr std::uint32_t kNone = 0;

 private:
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};

  struct Key {
    std::uint64_t head;  // the first eight bytes, padded with zeroes
    std::uint64_t hash;
  };
  // A procedure's name and index; a block's procedures are arena nodes, so
  // fewer than 2^32.
  struct Name {
    std::uint64_t head;
    const char* data;
    std::uint32_t size;
    std::uint32_t index;
  };

  // Eight bytes of `s` from `at` on, padded with zeroes.
  static std::uint64_t word(std::string_view s, std::size_t at) {
    std::uint64_t w = 0;
    if (at + 8 <= s.size()) {
      std::memcpy(&w, s.data() + at, 8);
    } else {
      for (std::size_t i = at; i < s.size(); ++i) w |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * (i - at));
    }
    return w;
  }

  static Key keyOf(std::string_view s) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t head = word(s, 0);
    std::uint64_t h = (s.size() * kMul) ^ head;
    for (std::size_t at = 8; at < s.size(); at += 8) {
      h *= kMul;
      h ^= h >> 29;
      h ^= word(s, at);
    }
    h *= kMul;
    return Key{head, h ^ (h >> 32)};
  }

  static bool same(const Name& n, Key key, std::string_view name) {
    if (n.head != key.head || n.size != name.size()) return false;
    for (std::size_t i = 8; i < name.size(); ++i)
      if (n.data[i] != name[i]) return false;
    return true;
  }

  // The slot of `name`, or the empty slot where it would go.
  std::uint32_t& slotOf(Key key, std::string_view name) {
    std::size_t at = key.hash & mask_;
    while (slots_[at] != kEmpty && !same(names_[slots_[at]], key, name)) at = (at + 1) & mask_;
    return slots_[at];
  }

  std::vector<std::uint32_t> slots_;  // positions in names_
  std::vector<Name> names_;
  std::size_t mask_ = 0;
};

// The checks that look inside procedures, in the order they are asked; the
// count of shared variables is asked between kCallUnderOperator and
// kUnknownCallee.
enum Rank : unsigned char {
  kEntryReturn,
  kEntryCall,
  kReturnInAtomic,
  kCallUnderOperator,
  kUnknownCallee,
  kRecursion,
  kCallsSideBySide,
  kCallInAtomic,
  kRanks
};

// One walk over every procedure finds, for every check that looks inside
// them, its first violation in block, procedure and source order; asking
// the checks in their order then gives the message that running them one
// after another would. Once a violation is found, the walk no longer looks
// for what comes after it in that order.
//
// The walk is bound by reading nodes from memory, so it asks for a node's
// memory some time before it reads the node: the procedures a few ahead, and
// every statement of a list before the first one.
class ProcWalk {
 public:
  explicit ProcWalk(bool withSwitches) : withSwitches_(withSwitches) {}

  void run(const ConcProgram* program) {
    for (const Program* block : program->programs) {
      if (best_ == kEntryReturn) return;
      block_ = block;
      Procs procs = block->procs;
      const bool calls = withSwitches_ && best_ > kUnknownCallee;
      if (calls) {
        table_.fill(procs);
        edges_.clear();
        firstEdge_.reserve(procs.size() + 1);
        firstEdge_.assign(1, 0);
      }
      for (std::size_t i = 0; i < procs.size(); ++i) {
        if (i + 3 < procs.size()) prefetchNode(procs[i + 3]);
        if (i + 2 < procs.size()) __builtin_prefetch(procs[i + 2]->stmts.data());
        if (i + 1 < procs.size())
          for (const Stmt* s : procs[i + 1]->stmts) prefetchNode(s);
        proc_ = procs[i];
        // Calls of the entry are refused at every K; with K of 1 or more
        // every call of another procedure is looked at.
        const bool callees = best_ > kUnknownCallee;
        if (i == 0) {
          entryCall_ = best_ > kEntryCall;
          sideBySide_ = withSwitches_ && best_ > kCallsSideBySide;
          calls_ = callees ? Calls::OfEntry : Calls::None;
          walk<&ProcWalk::entryStmt>(proc_->stmts);
        } else {
          if (best_ <= kReturnInAtomic) break;  // only entries can come before
          underOperator_ = best_ > kCallUnderOperator;
          calls_ = !callees ? Calls::None : calls ? Calls::All : Calls::OfEntry;
          walk<&ProcWalk::stmt>(proc_->stmts);
        }
        if (calls) firstEdge_.push_back(static_cast<std::uint32_t>(edges_.size()));
      }
      // best_ only falls, so while it stays above kUnknownCallee every
      // procedure's calls were collected.
      if (calls && best_ > kRecursion) findRecursion(block);
    }
  }

  // The first message of the checks in [from, to).
  Message message(Rank from, Rank to) const {
    for (int r = from; r < to; ++r)
      if (found_[r].proc) return message(static_cast<Rank>(r));
    return std::nullopt;
  }

 private:
  struct Found {
    const Program* block = nullptr;
    const Proc* proc = nullptr;
    const Expr* call = nullptr;
    const Expr* other = nullptr;  // the second of two calls side by side
    const char* place = nullptr;  // where an entry procedure's call stands
  };

  void record(Rank rank, const Expr* call = nullptr, const Expr* other = nullptr, const char* place = nullptr) {
    if (found_[rank].proc) return;
    found_[rank] = Found{block_, proc_, call, other, place};
    if (rank < best_) best_ = rank;
  }

  Message message(Rank rank) const {
    const Found& f = found_[rank];
    std::string at = where(f.block, f.proc);
    switch (rank) {
      case kEntryReturn: return at + "the entry procedure contains a return statement";
      case kEntryCall:
        return at + "the call of " + std::string(f.call->name) + " stands " + f.place +
               "; the entry procedure may call only in a call statement or as the value of an assignment";
      case kReturnInAtomic: return at + "a return statement stands inside an atomic block";
      case kCallUnderOperator:
        return at + "the call of " + std::string(f.call->name) +
               " stands in an expression statement that is not itself a call; make the call a statement of its "
               "own or assign its value";
      case kUnknownCallee:
        if (f.call->name == entryOf(f.block)->name)
          return at + "calls " + std::string(f.call->name) + ", the entry procedure of thread " +
                 std::string(f.block->name);
        return at + "calls " + std::string(f.call->name) + ", which is not a procedure of thread " +
               std::string(f.block->name);
      case kRecursion: return at + "recursive calls are not supported: " + cycle_;
      case kCallsSideBySide:
        return at + "the calls of " + std::string(f.call->name) + " and " + std::string(f.other->name) +
               " stand side by side in one statement; with K of 1 or more, a statement of the entry procedure may "
               "make only one call outside the arguments of another";
      case kCallInAtomic:
        return at + "the call of " + std::string(f.call->name) +
               " stands in an atomic block; with K of 1 or more, a procedure other than the entry may not call "
               "inside an atomic block";
      case kRanks: break;
    }
    return std::nullopt;
  }

  static void prefetchList(Stmts list) {
    for (const Stmt* s : list) prefetchNode(s);
  }

  // The call an entry procedure makes outside a call statement in `s`
  // itself, and where; the call's step takes a call that is the value of an
  // assignment, under any operators.
  static std::pair<const Expr*, const char*> misplaced(const Stmt* s, bool inAtomic) {
    using K = Stmt::Kind;
    if (inAtomic) return {s->expr ? firstCall(s->expr) : nullptr, "in an atomic block"};
    switch (s->kind) {
      case K::Exp:
        if (s->expr->kind == Expr::Kind::Call) return {};
        return {firstCall(s->expr), "in an expression statement that is not itself a call"};
      case K::If: return {firstCall(s->expr), "in an if condition"};
      case K::While: return {firstCall(s->expr), "in a while condition"};
      case K::Assume: return {firstCall(s->expr), "in an assume"};
      case K::Assert: return {firstCall(s->expr), "in an assert"};
      case K::Ret: return {s->expr ? firstCall(s->expr) : nullptr, "in a return"};
      default: return {};
    }
  }

  // Every statement of the list, those in bodies included, in source order,
  // given to `visit`. The recursion keeps little across its calls, so that
  // deep nesting costs little stack; the work on one statement or call is
  // done out of line.
  template <void (ProcWalk::*visit)(const Stmt*)>
  void walk(Stmts list) {
    prefetchList(list);
    if (calls_ != Calls::None) prefetchExprs(list);
    for (const Stmt* s : list) {
      (this->*visit)(s);
      // The body of an atomic block is inside it; other bodies and else
      // lists are where the statement is.
      if (s->kind == Stmt::Kind::Atomic) {
        ++atomicDepth_;
        walk<visit>(s->body);
        --atomicDepth_;
      } else if (s->kind == Stmt::Kind::If) {
        walk<visit>(s->body);
        walk<visit>(s->elseBody);
      } else if (s->kind == Stmt::Kind::While) {
        walk<visit>(s->body);
      }
    }
  }

  // A statement of an entry procedure.
  [[gnu::noinline]] void entryStmt(const Stmt* s) {
    bool inAtomic = atomicDepth_ > 0;
    if (s->kind == Stmt::Kind::Ret) record(kEntryReturn);
    if (entryCall_ && !found_[kEntryCall].proc)
      if (auto [call, place] = misplaced(s, inAtomic); call) record(kEntryCall, call, nullptr, place);
    // A call statement outside atomic blocks is one step of the entry.
    if (sideBySide_ && !inAtomic && s->kind == Stmt::Kind::Assign && !found_[kCallsSideBySide].proc) {
      OuterCalls two;
      outerCalls(s->expr, two);
      if (two.second) record(kCallsSideBySide, two.first, two.second);
    }
    if (calls_ != Calls::None && s->expr) calls(s->expr);
  }

  // A statement of a procedure other than the entry.
  [[gnu::noinline]] void stmt(const Stmt* s) {
    switch (s->kind) {
      case Stmt::Kind::Ret:
        if (atomicDepth_ > 0) record(kReturnInAtomic);
        break;
      case Stmt::Kind::Exp:
        // A writer prints such a statement as an empty one.
        if (underOperator_ && s->expr->kind != Expr::Kind::Call)
          if (const Expr* c = firstCall(s->expr)) record(kCallUnderOperator, c);
        break;
      default: break;
    }
    if (calls_ != Calls::None && s->expr) calls(s->expr);
  }

  [[gnu::noinline]] static void prefetchExprs(Stmts list) {
    for (const Stmt* s : list)
      if (s->expr) prefetchNode(s->expr);
  }

  // Every call, those in arguments included, in source order. Below an
  // operator or call of depth 1 there are only leaves, which are not read.
  // Not inlined into itself, which would take more stack per level.
  [[gnu::noinline]] void calls(const Expr* e) {
    for (;;) {
      switch (e->kind) {
        case Expr::Kind::Call:
          call(e);
          if (e->depth == 1) return;
          for (const Expr* a : e->args) calls(a);
          return;
        case Expr::Kind::Unary:
          if (e->depth == 1) return;
          e = e->left;
          continue;
        case Expr::Kind::Binary:
          if (e->depth == 1) return;
          calls(e->left);
          e = e->right;
          continue;
        default: return;
      }
    }
  }

  [[gnu::noinline]] void call(const Expr* c) {
    if (calls_ == Calls::OfEntry) {
      if (c->name == entryOf(block_)->name) record(kUnknownCallee, c);
      return;
    }
    if (atomicDepth_ > 0) record(kCallInAtomic, c);
    std::uint32_t callee = table_.find(c->name);
    if (callee != CalleeTable::kNone)
      edges_.push_back(callee);
    else
      record(kUnknownCallee, c);
  }

  // Depth-first search without recursion, so that long call chains cannot
  // exhaust the stack.
  void findRecursion(const Program* block) {
    enum Colour : unsigned char { White, Grey, Black };
    Procs procs = block->procs;
    colour_.assign(procs.size(), White);
    for (std::uint32_t root = 1; root < procs.size(); ++root) {
      if (colour_[root] != White) continue;
      colour_[root] = Grey;
      path_.clear();
      path_.emplace_back(root, firstEdge_[root]);
      while (!path_.empty()) {
        auto& [node, next] = path_.back();
        if (next == firstEdge_[node + 1]) {
          colour_[node] = Black;
          path_.pop_back();
          continue;
        }
        std::uint32_t callee = edges_[next++];
        if (colour_[callee] == White) {
          colour_[callee] = Grey;
          path_.emplace_back(callee, firstEdge_[callee]);
        } else if (colour_[callee] == Grey) {
          std::size_t start = 0;
          while (path_[start].first != callee) ++start;
          for (std::size_t i = start; i < path_.size(); ++i) {
            cycle_ += procs[path_[i].first]->name;
            cycle_ += " -> ";
          }
          cycle_ += procs[callee]->name;
          proc_ = procs[callee];
          record(kRecursion);
          return;
        }
      }
    }
  }

  const bool withSwitches_;
  Rank best_ = kRanks;
  std::array<Found, kRanks> found_{};
  std::string cycle_;

  const Program* block_ = nullptr;
  const Proc* proc_ = nullptr;
  // What the walk of the current procedure looks for.
  bool entryCall_ = false, sideBySide_ = false, underOperator_ = false;
  enum class Calls : unsigned char { None, OfEntry, All };
  Calls calls_ = Calls::None;
  std::size_t atomicDepth_ = 0;  // atomic blocks around the statement

  // The calls between the block's procedures, in the order they are made:
  // those of procedure i at [firstEdge_[i], firstEdge_[i + 1]).
  CalleeTable table_;
  std::vector<std::uint32_t> edges_, firstEdge_;
  std::vector<unsigned char> colour_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> path_;  // node, next edge
};

}  // namespace

std::optional<std::string> checkInput(std::int64_t k, const ConcProgram* program,
                                      std::optional<std::int64_t> remoplaBits) {
  if (auto m = checkBudget(k)) return m;
  if (auto m = checkWidth(remoplaBits)) return m;
  for (auto check : {checkBlockNames, checkEntryNames, checkEntryParams})
    if (auto m = check(program)) return m;
  ProcWalk walk(k >= 1);
  walk.run(program);
  if (auto m = walk.message(kEntryReturn, kUnknownCallee)) return m;
  if (k >= 1)
    if (auto m = checkSharedCount(program)) return m;
  return walk.message(kUnknownCallee, kRanks);
}

}  // namespace quorvel
