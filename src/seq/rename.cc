/*
 * Renames a thread block's procedures and variables by prefixing names with the block's or
 * procedure's name. It does this in two ways: whole-tree passes (renameProcVars, prependProgName,
 * prependCallProg) that build new procedures, and a renaming done during the rewrite, in which
 * BlockNames keeps one table per block of globals and callee names. ProcNames pushes a procedure's
 * parameters and locals as slots onto the block's slot stack and stamps their table entries, so
 * that a lookup resolves to the innermost procedure being renamed. ProcRewrite walks expressions
 * and statements through ProcNames, reports shared accesses and callees that touch shared names,
 * and returns the original node wherever nothing changed.
 */
#include "seq/rename.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/failure.h"
#include "model/rewrite.h"
#include "seq/build.h"
#include "seq/retpc.h"

namespace quorvel {

namespace {

// The names of a, then the names of b, in declaration order.
Names declaredNames(Vars a, Vars b = {}) {
  std::vector<std::string_view> names;
  names.reserve(a.size() + b.size());
  for (const Var* v : a) names.push_back(varName(v));
  for (const Var* v : b) names.push_back(varName(v));
  return Names(std::move(names));
}

}  // namespace

// For example, pre("t1", "x") gives "t1_x".
std::string_view pre(std::string_view p, std::string_view n) { return internConcat({p, "_", n}); }

bool hasName(std::string_view n, const Proc* proc) { return proc->name == n; }

const Expr* prependCallExpr(std::string_view p, const Expr* e) {
  // Every call's name gets the prefix and its arguments are rewritten; returning nullptr for any
  // other kind leaves that node to exprRewrite.
  return exprRewrite([p](const Expr* x, const auto& map) -> const Expr* {
    return x->kind == Expr::Kind::Call ? Call(pre(p, x->name), map.args(x)) : nullptr;
  })(e);
}

const Stmt* prependCallStmt(std::string_view p, const Stmt* s) {
  return mapStmtExprs(s, [p](const Expr* e) { return prependCallExpr(p, e); });
}

const Proc* prependCallProc(std::string_view p, const Proc* proc) {
  Stmts body = mapStmtExprs(proc->stmts, [p](const Expr* e) { return prependCallExpr(p, e); });
  // The procedure's own name stays as it is, and a retpc parameter is added through
  // withRetPcParam.
  return mkProc(proc->type, proc->name, withRetPcParam(proc->params), proc->locals, body);
}

const Program* prependCallProg(const Program* block) {
  Procs procs = mapList<Proc>(block->procs, [&](const Proc* q) { return prependCallProc(block->name, q); });
  // The entry's name gets the same prefix as the calls, so calls to it still match it.
  return Prog(block->name, pre(block->name, block->main), block->decls, procs);
}

const Var* prependVar(std::string_view p, const Var* d) {
  switch (d->kind) {
    // The return-pc parameter keeps its name, and definitions keep their initial values through
    // renamedVar.
    case Var::Kind::IntDecl: return isRetPcParam(d) ? d : IntDecl(pre(p, d->text));
    case Var::Kind::BoolDecl: return BoolDecl(pre(p, d->text));
    case Var::Kind::IntDef:
    case Var::Kind::BoolDef: return renamedVar(d, pre(p, d->text));
    default: return d;
  }
}

const Expr* prependVarExpr(std::string_view p, const Names& names, const Expr* e) {
  return exprRewrite([p, &names](const Expr* x, const auto&) -> const Expr* {
    if (x->kind != Expr::Kind::VarName) return nullptr;
    // Returning x for a name that is not listed leaves it unchanged; only declared names get the
    // prefix.
    return names.contains(x->name) ? VarName(pre(p, x->name)) : x;
  })(e);
}

const Stmt* prependVarStmt(std::string_view p, const Names& names, const Stmt* s) {
  auto expr = [&](const Expr* e) { return prependVarExpr(p, names, e); };
  // An assignment's target is renamed only when it is one of the declared names; the value is
  // rewritten either way.
  if (s->kind == Stmt::Kind::Assign && names.contains(s->text)) return Assign(pre(p, s->text), expr(s->expr));
  auto stmt = [&](const Stmt* x) { return prependVarStmt(p, names, x); };
  return rebuildStmt(s, expr, [&](Stmts l) { return mapList<Stmt>(l, stmt); });
}

const Proc* renameProcVars(const Proc* proc) {
  // For example, local i of procedure f is declared and used as f_i, and parameter x as f_x.
  Names names = declaredNames(proc->params, proc->locals);
  auto var = [&](const Var* v) { return prependVar(proc->name, v); };
  return mkProc(proc->type, proc->name, mapList<Var>(proc->params, var), mapList<Var>(proc->locals, var),
                mapList<Stmt>(proc->stmts, [&](const Stmt* s) { return prependVarStmt(proc->name, names, s); }));
}

const Proc* prependProgName(std::string_view t, Vars decls, const Proc* proc) {
  // The locals are expected to be renamed already, so their names here are the f_i forms; block
  // globals are matched too, while parameters are left out and stay f_x.
  Names names = declaredNames(proc->locals, decls);
  return mkProc(proc->type, pre(t, proc->name), proc->params,
                mapList<Var>(proc->locals, [&](const Var* v) { return prependVar(t, v); }),
                mapList<Stmt>(proc->stmts, [&](const Stmt* s) { return prependVarStmt(t, names, s); }));
}

const Program* renameProgVars(const Program* block) {
  Procs procs =
      mapList<Proc>(block->procs, [&](const Proc* q) { return prependProgName(block->name, block->decls, renameProcVars(q)); });
  return Prog(block->name, block->main, block->decls, procs);
}

std::pair<const Proc*, Procs> isolateMain(const Program* block) {
  // Both a duplicate and a missing entry procedure are reported as a ProgramFailure naming the
  // block and the entry name.
  ProcSplit split = splitByName(block->procs, block->main);
  if (split.count > 1)
    throw ProgramFailure("program " + std::string(block->name) + " has more than one procedure named " +
                         std::string(block->main));
  if (split.named == nullptr)
    throw ProgramFailure("program " + std::string(block->name) + " has no procedure named " +
                         std::string(block->main));
  return {split.named, mkList<Proc>(split.others)};
}

}  // namespace quorvel

namespace quorvel {

// ---- Renaming while rewriting ----------------------------------------------

namespace {

bool isNamed(const Var* v) {
  // Only these four kinds carry a variable name that can be renamed.
  return v->kind == Var::Kind::IntDecl || v->kind == Var::Kind::BoolDecl || v->kind == Var::Kind::IntDef ||
         v->kind == Var::Kind::BoolDef;
}

const Var* retPcDecl() {
  // Built once and then shared by every ProcNames for its return-pc slot.
  static const Var* v = permanent([] { return IntDecl(kRetPc); });
  return v;
}

}  // namespace

BlockNames::BlockNames(const Program* block, const Names& shared) : block_(block), shared_(&shared) {
  // Besides these names, the procedures' names as callees and a few
  // parameter and local names.
  const std::size_t procs = block->procs.size();
  table_.reserve(block->decls.size() + procs + procs / 4 + 16);
  for (const Var* d : block->decls) {
    // Globals are marked and added to the filter, so that target and var look them up in the table
    // instead of skipping it.
    table_.insert(varName(d)).first->global = true;
    renamed_.add(varName(d));
  }
}

BlockNames::Entry& BlockNames::entryOf(std::string_view name) {
  // NameMap insertion may move every value, so a reference returned here is valid only until the
  // next insertion into the table.
  if (Entry* e = table_.find(name)) return *e;
  return *table_.insert(name).first;
}

std::string_view BlockNames::prefixed(Entry& e, std::string_view name) {
  // A null data pointer means "<block>_<name>" has not been built yet; once built, it is kept in
  // the entry.
  if (e.prefixed.data() == nullptr) e.prefixed = pre(block_->name, name);
  return e.prefixed;
}

bool BlockNames::prefixedShared(Entry& e, std::string_view name) {
  // A negative value means not yet asked; after the first question it holds 0 or 1.
  if (e.prefixedShared < 0) e.prefixedShared = isShared(prefixed(e, name));
  return e.prefixedShared != 0;
}

std::string_view BlockNames::procName(std::string_view f) { return prefixed(entryOf(f), f); }

const Proc* BlockNames::entry() const {
  const Proc* named = nullptr;
  std::size_t count = 0;
  for (const Proc* p : block_->procs) {
    if (p->name != block_->main) continue;
    named = p;
    ++count;
  }
  // Zero or several procedures with the entry name both fail; the message gives the name with the
  // block prefix, such as t1_main, while the procedure returned keeps its own name.
  if (count != 1) {
    std::string msg = "program " + std::string(block_->name);
    msg += count > 1 ? " has more than one procedure named " : " has no procedure named ";
    msg += pre(block_->name, block_->main);
    throw ProgramFailure(msg);
  }
  return named;
}

ProcNames::ProcNames(BlockNames& block, const Proc* proc)
    : block_(&block), proc_(proc), stamp_(++block.stamps_), first_(block.slots_.size()) {
  std::vector<Slot>& slots = block.slots_;
  slots.reserve(first_ + proc->params.size() + 1 + proc->locals.size());
  for (const Var* v : proc->params) {
    if (v->kind == Var::Kind::VoidDecl) continue;
    std::string_view n = varName(v);
    // A named parameter x of f is declared as f_x; the return-pc parameter and unnamed ones keep
    // their names.
    std::string_view declared = isNamed(v) && !isRetPcParam(v) ? pre(proc->name, n) : n;
    slots.push_back({n, declared, v, false});
  }
  // Every procedure gets a return-pc slot after its parameters, whether or not it declares one.
  slots.push_back({kRetPc, kRetPc, retPcDecl(), false});
  for (const Var* v : proc->locals) {
    std::string_view n = varName(v);
    bool renamed = isNamed(v) && !isRetPcParam(v);
    // Locals get both prefixes: local i of f in block t1 is declared as t1_f_i and marked as a
    // local.
    std::string_view declared = renamed ? internConcat({block.block_->name, "_", proc->name, "_", n}) : n;
    slots.push_back({n, declared, v, renamed});
  }
  count_ = slots.size() - first_;
  enter();
}

// ProcNames live one inside another, so the slots of this one are the last.
ProcNames::~ProcNames() {
  // The slots are removed only when they are still the last on the stack, which holds when
  // ProcNames are destroyed innermost first.
  if (block_ != nullptr && first_ + count_ == block_->slots_.size())
    block_->slots_.erase(block_->slots_.begin() + static_cast<std::ptrdiff_t>(first_), block_->slots_.end());
}

// Without a block nothing is renamed, and the shared answers come straight from the given list.
ProcNames::ProcNames(const Names& shared, const Proc* proc) : shared_(&shared), proc_(proc) {}

// Marks this procedure's parameters and locals in the block's table; a
// procedure renamed in between (one that a question about a call led to)
// may have marked its own.
void ProcNames::enter() {
  // Later lookups compare active_ with the stamp, so they call enter again only when another
  // procedure has stamped the table since.
  block_->active_ = stamp_;
  for (std::uint32_t i = 0; i < count_; ++i) {
    const Slot& s = slot(i);
    block_->renamed_.add(s.name);
    BlockNames::Entry& e = block_->entryOf(s.name);
    // When a parameter and a local share a name, the local wins whatever their order; among equal
    // kinds, the first slot wins.
    if (e.stamp != stamp_ || (s.isLocal && !e.renamesLocal)) {
      e.stamp = stamp_;
      e.slot = i;
      e.renamesLocal = s.isLocal;
    }
  }
}

// A parameter's or local's uses read "<proc>_<x>", which becomes
// "<block>_<proc>_<x>" when that is the renamed name of a local or when
// "<proc>_<x>" is a global of the block.
ProcNames::Slot& ProcNames::resolved(std::uint32_t i) {
  Slot& s = slot(i);
  // The use name is worked out on first need and then kept in the slot.
  if (s.done) return s;
  if (s.isLocal) {
    s.use = s.declared;
  } else {
    // A parameter renamed to f_x keeps that name; for other slots, such as retpc, the procedure
    // prefix is added here.
    std::string_view inProc = s.declared.data() != s.name.data() ? s.declared : pre(proc_->name, s.name);
    const BlockNames::Entry* g = block_->table_.find(inProc);
    // If the block has a global named f_x, the parameter reads t1_f_x, which matches what the
    // whole-tree passes produce for such a global.
    s.use = g != nullptr && g->global ? pre(block_->block_->name, inProc) : inProc;
  }
  s.done = true;
  return s;
}

bool ProcNames::isShared(Slot& s) {
  // Computed once per slot, from the name the uses read.
  if (s.shared < 0) s.shared = block_->isShared(s.use);
  return s.shared != 0;
}

std::string_view ProcNames::asLocal(std::string_view x) {
  std::string_view p = proc_->name;
  // Only names of the form "<proc>_<y>" with at least one character after the underscore qualify;
  // for example, in f, "f_i" becomes "t1_f_i" when i is a local of f.
  if (x.size() <= p.size() + 1 || x[p.size()] != '_' || !x.starts_with(p)) return {};
  if (block_->active_ != stamp_) enter();
  const BlockNames::Entry* l = block_->table_.find(x.substr(p.size() + 1));
  // The entry must carry this procedure's stamp and stand for a local; a parameter or a name that
  // only belongs to another procedure gives an empty result.
  if (l == nullptr || l->stamp != stamp_ || !l->renamesLocal) return {};
  return pre(block_->block_->name, x);
}

// A parameter or local of the procedure reads as resolved; a global of the
// block, or a name written like a local's first new name, gets the block's
// prefix; any other name stays.
std::string_view ProcNames::target(std::string_view x, bool* shared) {
  if (block_ == nullptr) {
    if (shared != nullptr) *shared = shared_->contains(x);
    return x;
  }
  // When the filter rules the name out, no table lookup is needed; the name may still be a local
  // written in its f_i form.
  if (!block_->renamed_.mayHold(x)) {
    std::string_view local = asLocal(x);
    if (shared != nullptr) *shared = block_->isShared(local.empty() ? x : local);
    return local.empty() ? x : local;
  }
  if (block_->active_ != stamp_) enter();
  BlockNames::Entry* e = block_->table_.find(x);
  // A parameter or local of this procedure hides a global of the same name, because it is checked
  // first.
  if (e != nullptr && e->stamp == stamp_) {
    Slot& s = resolved(e->slot);
    if (shared != nullptr) *shared = isShared(s);
    return s.use;
  }
  // A block global reads as "<block>_<name>", with its shared answer cached in the entry.
  if (e != nullptr && e->global) {
    if (shared != nullptr) *shared = block_->prefixedShared(*e, x);
    return block_->prefixed(*e, x);
  }
  std::string_view local = asLocal(x);
  // Any other name, such as a shared variable or one the block never declared, stays unchanged.
  if (local.empty()) {
    if (shared != nullptr) *shared = block_->isShared(x);
    return x;
  }
  if (shared != nullptr) *shared = block_->isShared(local);
  return local;
}

// This follows the same order as target but returns a node: one node per slot and one per global
// is built and reused, and an unchanged name returns the given node so that the rewrite sees no
// change.
const Expr* ProcNames::var(const Expr* v, bool* shared) {
  if (block_ == nullptr) {
    if (shared != nullptr) *shared = shared_->contains(v->name);
    return v;
  }
  if (!block_->renamed_.mayHold(v->name)) {
    std::string_view local = asLocal(v->name);
    if (shared != nullptr) *shared = block_->isShared(local.empty() ? v->name : local);
    return local.empty() ? v : VarName(local);
  }
  if (block_->active_ != stamp_) enter();
  BlockNames::Entry* e = block_->table_.find(v->name);
  if (e != nullptr && e->stamp == stamp_) {
    Slot& s = resolved(e->slot);
    if (s.var == nullptr) s.var = VarName(s.use);
    if (shared != nullptr) *shared = isShared(s);
    return s.var;
  }
  if (e != nullptr && e->global) {
    if (e->prefixedVar == nullptr) e->prefixedVar = VarName(block_->prefixed(*e, v->name));
    if (shared != nullptr) *shared = block_->prefixedShared(*e, v->name);
    return e->prefixedVar;
  }
  std::string_view local = asLocal(v->name);
  if (local.empty()) {
    if (shared != nullptr) *shared = block_->isShared(v->name);
    return v;
  }
  if (shared != nullptr) *shared = block_->isShared(local);
  return VarName(local);
}

std::string_view ProcNames::callee(std::string_view f, bool* shared) {
  if (block_ == nullptr) {
    if (shared != nullptr) *shared = shared_->contains(f);
    return f;
  }
  // Every callee gets the block prefix, even one named like a parameter or local, so g in block t1
  // is called as t1_g.
  BlockNames::Entry& e = block_->entryOf(f);
  if (shared != nullptr) *shared = block_->prefixedShared(e, f);
  return block_->prefixed(e, f);
}

std::string_view ProcNames::name() const { return block_ == nullptr ? proc_->name : block_->procName(proc_->name); }

Vars ProcNames::params() const {
  if (block_ == nullptr) return proc_->params;
  // The slots before the locals are the parameters (void ones skipped) followed by the return-pc
  // slot, so this list always ends with that declaration.
  return listOf<Var>(count_ - proc_->locals.size(), [this](std::size_t i) {
    const Slot& s = slot(i);
    return s.declared.data() == s.name.data() ? s.decl : renamedVar(s.decl, s.declared);
  });
}

Vars ProcNames::locals() const {
  if (block_ == nullptr) return proc_->locals;
  const std::size_t params = count_ - proc_->locals.size();
  return listOf<Var>(proc_->locals.size(), [&](std::size_t i) {
    const Slot& s = slot(params + i);
    // Renamed locals keep their kind and initial value under their t1_f_i name; any others are
    // returned as declared.
    return s.isLocal ? renamedVar(s.decl, s.declared) : s.decl;
  });
}

// ---- Lists on one stack -----------------------------------------------------

namespace {

std::vector<const Stmt*>& statementStack() {
  // One stack per thread, shared by every nested ListBuilder; each builder's items lie above the
  // size it saw when it was made.
  thread_local std::vector<const Stmt*> stack;
  return stack;
}

}  // namespace

ListBuilder::ListBuilder() : stack_(statementStack()), base_(stack_.size()) {}

Stmts ListBuilder::make(Stmts same) const {
  std::span<const Stmt* const> items(stack_.data() + base_, size());
  // When each item is the same node as in `same`, the original list is returned, so an unchanged
  // list keeps its identity and nothing is allocated.
  if (same.size() == items.size() && std::equal(items.begin(), items.end(), same.begin())) return same;
  return mkList<Stmt>(items);
}

// ---- The rewrite ------------------------------------------------------------

const Expr* ProcRewrite::expr(const Expr* e) {
  // Each case rebuilds a node only when a child changed, so an unchanged expression comes back as
  // the same pointer.
  switch (e->kind) {
    case Expr::Kind::VarName: return var(e);
    case Expr::Kind::Unary: {
      const Expr* a = expr(e->left);
      return a == e->left ? e : Unary(e->unop, a);
    }
    case Expr::Kind::Binary: {
      __builtin_prefetch(e->right);
      const Expr* l = expr(e->left);
      const Expr* r = expr(e->right);
      return l == e->left && r == e->right ? e : Binary(e->binop, l, r);
    }
    case Expr::Kind::Call: return call(e);
    default: return e;
  }
}

const Expr* ProcRewrite::var(const Expr* e) {
  bool shared = false;
  // Shared answers are asked for only while the analysis is looking; otherwise the name is only
  // renamed.
  const Expr* v = names_.var(e, looking() ? &shared : nullptr);
  use(shared);
  return v;
}

// The analysis asks about the callee after the arguments.
const Expr* ProcRewrite::call(const Expr* e) {
  bool shared = false;
  const std::string_view callee = names_.callee(e->name, looking() ? &shared : nullptr);
  use(shared);
  const std::size_t n = e->args.size();
  // When retPcZero_ is set, one extra argument slot holds a trailing zero, so f(a, b) becomes
  // t1_f(a', b', 0).
  const std::size_t size = n + (retPcZero_ ? 1 : 0);
  auto* args =
      size == 0 ? nullptr : static_cast<const Expr**>(detail::arenaAlloc(sizeof(const Expr*) * size, alignof(const Expr*)));
  // With an added zero argument the call can never equal the original, so it always starts as
  // changed.
  bool same = !retPcZero_;
  for (std::size_t i = 0; i < n; ++i) {
    args[i] = expr(e->args[i]);
    same = same && args[i] == e->args[i];
  }
  if (retPcZero_) args[n] = zeroLit();
  // The callee is asked about only after the arguments, and only while still looking; a callee
  // that touches the shared names sets the state to Found.
  if (looking() && callees_->calleeTouches(*shared_, callee)) state_ = State::Found;
  // The callee is treated as unchanged only if it points to the same text storage as the original
  // name.
  if (same && callee.data() == e->name.data() && callee.size() == e->name.size()) return e;
  return Call(callee, size == 0 ? Exprs{} : Exprs(args, size));
}

// The analysis looks at an if's condition before its lists; so does the
// rewrite.
const Stmt* ProcRewrite::stmt(const Stmt* s) {
  // Assignments take a separate path so that their target goes through target rather than through
  // the expression rewrite.
  if (s->kind == Stmt::Kind::Assign) return assign(s);
  return rebuildStmt(s, [this](const Expr* e) { return expr(e); }, [this](Stmts l) { return list(l); });
}

// The target before the value, as in the analysis.
const Stmt* ProcRewrite::assign(const Stmt* s) {
  bool shared = false;
  // The target is looked up before the value, in the order the analysis uses, so shared accesses
  // are noted in the same order.
  const std::string_view target = names_.target(s->text, looking() ? &shared : nullptr);
  use(shared);
  const Expr* v = expr(s->expr);
  if (v == s->expr && target.data() == s->text.data() && target.size() == s->text.size()) return s;
  return Assign(target, v);
}

Stmts ProcRewrite::list(Stmts stmts) {
  prefetch(stmts);
  ListBuilder out;
  // Each rewritten statement is pushed onto the shared stack; nested lists use their own builders
  // above this one.
  for (const Stmt* s : stmts) out.push(stmt(s));
  return out.make(stmts);
}

}  // namespace quorvel
