#include "check/input_check.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "seq/seq.h"

namespace quorvel {

namespace {

using Message = std::optional<std::string>;

std::string where(const Program* block) { return "thread " + std::string(block->name) + ": "; }
std::string where(const Program* block, const Proc* proc) {
  return "thread " + std::string(block->name) + ", procedure " + std::string(proc->name) + ": ";
}

// The first call reachable through operators; a call's own arguments lie
// behind that call, so this finds a call whenever the expression holds one.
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

const Expr* firstCall(Stmts stmts);

const Expr* firstCall(const Stmt* s) {
  if (s->expr)
    if (const Expr* c = firstCall(s->expr)) return c;
  if (const Expr* c = firstCall(s->body)) return c;
  return firstCall(s->elseBody);
}

const Expr* firstCall(Stmts stmts) {
  for (const Stmt* s : stmts)
    if (const Expr* c = firstCall(s)) return c;
  return nullptr;
}

bool holdsReturn(Stmts stmts) {
  for (const Stmt* s : stmts)
    if (s->kind == Stmt::Kind::Ret || holdsReturn(s->body) || holdsReturn(s->elseBody)) return true;
  return false;
}

bool returnInAtomic(Stmts stmts) {
  for (const Stmt* s : stmts) {
    if (s->kind == Stmt::Kind::Atomic ? holdsReturn(s->body) : returnInAtomic(s->body) || returnInAtomic(s->elseBody))
      return true;
  }
  return false;
}

// The first expression statement, at any depth, that is not itself a call
// but holds one: a writer prints such a statement as an empty one.
const Expr* callUnderOperator(Stmts stmts) {
  for (const Stmt* s : stmts) {
    if (s->kind == Stmt::Kind::Exp && s->expr->kind != Expr::Kind::Call)
      if (const Expr* c = firstCall(s->expr)) return c;
    if (const Expr* c = callUnderOperator(s->body)) return c;
    if (const Expr* c = callUnderOperator(s->elseBody)) return c;
  }
  return nullptr;
}

// The first two calls reachable through operators, in source order; calls
// in their arguments are not counted.
void outerCalls(const Expr* e, std::vector<const Expr*>& found) {
  if (found.size() == 2) return;
  switch (e->kind) {
    case Expr::Kind::Call: found.push_back(e); return;
    case Expr::Kind::Unary: outerCalls(e->left, found); return;
    case Expr::Kind::Binary:
      outerCalls(e->left, found);
      outerCalls(e->right, found);
      return;
    default: return;
  }
}

// The first two calls of the first call statement, through ifs and whiles,
// that makes two calls side by side.
std::optional<std::pair<const Expr*, const Expr*>> callsSideBySide(Stmts stmts) {
  for (const Stmt* s : stmts) {
    if (s->kind == Stmt::Kind::Assign) {
      std::vector<const Expr*> found;
      outerCalls(s->expr, found);
      if (found.size() == 2) return std::pair{found[0], found[1]};
    }
    if (s->kind != Stmt::Kind::If && s->kind != Stmt::Kind::While) continue;
    if (auto m = callsSideBySide(s->body)) return m;
    if (auto m = callsSideBySide(s->elseBody)) return m;
  }
  return std::nullopt;
}

// The first call inside an atomic block, at any depth.
const Expr* callInAtomic(Stmts stmts) {
  for (const Stmt* s : stmts) {
    if (s->kind == Stmt::Kind::Atomic) {
      if (const Expr* c = firstCall(s->body)) return c;
      continue;
    }
    if (const Expr* c = callInAtomic(s->body)) return c;
    if (const Expr* c = callInAtomic(s->elseBody)) return c;
  }
  return nullptr;
}

// A call that an entry procedure makes outside a call statement, and where.
struct Misplaced {
  const Expr* call;
  const char* place;
};

std::optional<Misplaced> misplacedCall(Stmts stmts) {
  for (const Stmt* s : stmts) {
    using K = Stmt::Kind;
    const char* place = nullptr;
    const Expr* call = nullptr;
    switch (s->kind) {
      case K::Assign: break;  // the call's step takes it, under any operators
      case K::Exp:
        if (s->expr->kind != Expr::Kind::Call) {
          call = firstCall(s->expr);
          place = "in an expression statement that is not itself a call";
        }
        break;
      case K::If: call = firstCall(s->expr); place = "in an if condition"; break;
      case K::While: call = firstCall(s->expr); place = "in a while condition"; break;
      case K::Assume: call = firstCall(s->expr); place = "in an assume"; break;
      case K::Assert: call = firstCall(s->expr); place = "in an assert"; break;
      case K::Ret: call = firstCall(s->expr); place = "in a return"; break;
      case K::Atomic: call = firstCall(s->body); place = "in an atomic block"; break;
      default: break;
    }
    if (call) return Misplaced{call, place};
    if (s->kind != K::Atomic) {
      if (auto m = misplacedCall(s->body)) return m;
      if (auto m = misplacedCall(s->elseBody)) return m;
    }
  }
  return std::nullopt;
}

const Proc* entryOf(const Program* block) { return block->procs.front(); }
bool isEntry(const Program* block, const Proc* p) { return p->name == entryOf(block)->name; }

Message checkBudget(std::int64_t k) {
  const std::string is = "the context switch budget K is " + std::to_string(k);
  if (k < 0) return is + "; it must be 0 or greater";
  if (k > kMaxBudget) return is + "; it must be " + std::to_string(kMaxBudget) + " or less";
  return std::nullopt;
}

// With K of 1 or more one generated condition compares every shared
// variable with its copy, nesting one level per variable, and every later
// pass recurses on it as on any expression.
Message checkSharedCount(const ConcProgram* program) {
  if (program->shared.size() <= kMaxExprDepth) return std::nullopt;
  return "the program declares " + std::to_string(program->shared.size()) +
         " shared variables; for K of 1 or more it may declare at most " + std::to_string(kMaxExprDepth);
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

Message checkEntryReturns(const ConcProgram* program) {
  for (const Program* block : program->programs) {
    const Proc* entry = entryOf(block);
    if (holdsReturn(entry->stmts)) return where(block, entry) + "the entry procedure contains a return statement";
  }
  return std::nullopt;
}

Message checkEntryCalls(const ConcProgram* program) {
  for (const Program* block : program->programs) {
    const Proc* entry = entryOf(block);
    if (auto m = misplacedCall(entry->stmts))
      return where(block, entry) + "the call of " + std::string(m->call->name) + " stands " + m->place +
             "; the entry procedure may call only in a call statement or as the value of an assignment";
  }
  return std::nullopt;
}

Message checkAtomicReturns(const ConcProgram* program) {
  for (const Program* block : program->programs)
    for (const Proc* p : block->procs)
      if (!isEntry(block, p) && returnInAtomic(p->stmts))
        return where(block, p) + "a return statement stands inside an atomic block";
  return std::nullopt;
}

// The first call that `find` picks out of a procedure other than the entry:
// "the call of NAME stands " followed by `rest`.
Message callElsewhere(const ConcProgram* program, const Expr* (*find)(Stmts), std::string_view rest) {
  for (const Program* block : program->programs)
    for (const Proc* p : block->procs)
      if (!isEntry(block, p))
        if (const Expr* call = find(p->stmts))
          return where(block, p) + "the call of " + std::string(call->name) + " stands " + std::string(rest);
  return std::nullopt;
}

Message checkCallsUnderOperators(const ConcProgram* program) {
  return callElsewhere(program, callUnderOperator,
                       "in an expression statement that is not itself a call; make the call a statement of its own "
                       "or assign its value");
}

// The block's procedures other than the entry, by name; the first of a name
// is the one that calls reach.
std::unordered_map<std::string_view, std::size_t> calleesOf(const Program* block) {
  std::unordered_map<std::string_view, std::size_t> byName;
  for (std::size_t i = 0; i < block->procs.size(); ++i)
    if (!isEntry(block, block->procs[i])) byName.emplace(block->procs[i]->name, i);
  return byName;
}

Message checkCallees(const ConcProgram* program) {
  for (const Program* block : program->programs) {
    auto byName = calleesOf(block);
    for (const Proc* p : block->procs) {
      if (isEntry(block, p)) continue;
      Message found;
      auto visit = [&](const Expr* call) {
        if (found || byName.contains(call->name)) return;
        if (call->name == entryOf(block)->name)
          found = where(block, p) + "calls " + std::string(call->name) + ", the entry procedure of thread " +
                  std::string(block->name);
        else
          found = where(block, p) + "calls " + std::string(call->name) + ", which is not a procedure of thread " +
                  std::string(block->name);
      };
      forEachCall(p->stmts, visit);
      if (found) return found;
    }
  }
  return std::nullopt;
}

// Depth-first search without recursion, so that long call chains cannot
// exhaust the stack.
Message checkRecursion(const ConcProgram* program) {
  for (const Program* block : program->programs) {
    auto byName = calleesOf(block);
    std::size_t n = block->procs.size();
    std::vector<std::vector<std::size_t>> edges(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (isEntry(block, block->procs[i])) continue;
      auto visit = [&](const Expr* call) {
        auto it = byName.find(call->name);
        if (it != byName.end()) edges[i].push_back(it->second);
      };
      forEachCall(block->procs[i]->stmts, visit);
    }

    enum Colour : unsigned char { White, Grey, Black };
    std::vector<Colour> colour(n, White);
    std::vector<std::pair<std::size_t, std::size_t>> path;  // node, next edge
    for (std::size_t root = 0; root < n; ++root) {
      if (colour[root] != White || isEntry(block, block->procs[root])) continue;
      colour[root] = Grey;
      path.emplace_back(root, 0);
      while (!path.empty()) {
        auto& [node, next] = path.back();
        if (next == edges[node].size()) {
          colour[node] = Black;
          path.pop_back();
          continue;
        }
        std::size_t callee = edges[node][next++];
        if (colour[callee] == White) {
          colour[callee] = Grey;
          path.emplace_back(callee, 0);
        } else if (colour[callee] == Grey) {
          std::size_t start = 0;
          while (path[start].first != callee) ++start;
          std::string cycle;
          for (std::size_t i = start; i < path.size(); ++i) cycle += std::string(block->procs[path[i].first]->name) + " -> ";
          cycle += block->procs[callee]->name;
          return where(block, block->procs[callee]) + "recursive calls are not supported: " + cycle;
        }
      }
    }
  }
  return std::nullopt;
}

Message checkEntryCallsSideBySide(const ConcProgram* program) {
  for (const Program* block : program->programs) {
    const Proc* entry = entryOf(block);
    if (auto calls = callsSideBySide(entry->stmts))
      return where(block, entry) + "the calls of " + std::string(calls->first->name) + " and " +
             std::string(calls->second->name) +
             " stand side by side in one statement; with K of 1 or more, a statement of the entry procedure may "
             "make only one call outside the arguments of another";
  }
  return std::nullopt;
}

Message checkCallsInAtomic(const ConcProgram* program) {
  return callElsewhere(program, callInAtomic,
                       "in an atomic block; with K of 1 or more, a procedure other than the entry may not call inside "
                       "an atomic block");
}

}  // namespace

std::optional<std::string> checkInput(std::int64_t k, const ConcProgram* program) {
  if (auto m = checkBudget(k)) return m;
  for (auto check : {checkBlockNames, checkEntryNames, checkEntryParams, checkEntryReturns, checkEntryCalls,
                     checkAtomicReturns, checkCallsUnderOperators})
    if (auto m = check(program)) return m;
  if (k >= 1)
    for (auto check : {checkSharedCount, checkCallees, checkRecursion, checkEntryCallsSideBySide, checkCallsInAtomic})
      if (auto m = check(program)) return m;
  return std::nullopt;
}

}  // namespace quorvel
