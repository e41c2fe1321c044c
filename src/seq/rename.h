// Thread renaming: gives each thread's procedures and variables names that
// cannot meet those of another thread, and adds the return-pc parameter.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "model/repr.h"
#include "seq/analysis.h"
#include "seq/names.h"

namespace quorvel {

// "<p>_<n>"
std::string_view pre(std::string_view p, std::string_view n);
bool hasName(std::string_view n, const Proc* proc);

// Every called procedure's name prefixed with p, also inside call arguments.
const Expr* prependCallExpr(std::string_view p, const Expr* e);
const Stmt* prependCallStmt(std::string_view p, const Stmt* s);
// Calls prefixed and "int retpc" appended to the parameters; a "void" in the
// parameter list is dropped, so "f(void)" becomes "f(int retpc)".
const Proc* prependCallProc(std::string_view p, const Proc* proc);
// The block with its entry name, calls and parameter lists extended.
const Program* prependCallProg(const Program* block);

// The declaration with its name prefixed; "int retpc" and declarations
// without a name are left as they are.
const Var* prependVar(std::string_view p, const Var* d);
// Every use and assignment target whose name is in `names` prefixed with p.
const Expr* prependVarExpr(std::string_view p, const Names& names, const Expr* e);
const Stmt* prependVarStmt(std::string_view p, const Names& names, const Stmt* s);

// Parameters and locals, and their uses, prefixed with the procedure's name.
const Proc* renameProcVars(const Proc* proc);
// The procedure's name and locals prefixed with T, and the uses of its locals
// and of the names declared in `decls` prefixed with T.
const Proc* prependProgName(std::string_view t, Vars decls, const Proc* proc);
const Program* renameProgVars(const Program* block);

// (entry procedure, other procedures in order). Throws ProgramFailure when
// the block has no procedure, or more than one, named like its entry.
std::pair<const Proc*, Procs> isolateMain(const Program* block);

// ---- Renaming while rewriting ----------------------------------------------
// The chain above rebuilds every procedure twice and makes a name per use.
// The sequentialization instead renames each procedure in the walk that
// rewrites it, with the names that the chain would give: BlockNames holds
// what one block's procedures share, ProcNames what one procedure adds.

class ProcNames;

class BlockNames {
 public:
  // `shared` says which of the resulting names are shared variables; it
  // must outlive the BlockNames.
  BlockNames(const Program* block, const Names& shared);
  BlockNames(const BlockNames&) = delete;
  BlockNames& operator=(const BlockNames&) = delete;
  BlockNames(BlockNames&&) = default;

  // "<block>_<f>": the name of the block's procedure f, and of every call of f.
  std::string_view procName(std::string_view f);
  // Throws ProgramFailure unless exactly one procedure has the entry's name.
  const Proc* entry() const;

 private:
  friend class ProcNames;
  // Everything known about one name; the results are made on first use.
  struct Entry {
    bool global = false;        // declared among the block's globals
    bool renamesLocal = false;  // with `stamp`: the active procedure has a local of this name
    std::int8_t prefixedShared = -1;  // whether "<block>_<name>" is shared; -1: not looked up yet
    std::uint32_t stamp = 0;    // the active procedure's when a parameter or local of it
    std::uint32_t slot = 0;     // that parameter's or local's place in the procedure's table
    std::string_view prefixed;  // "<block>_<name>", once made
    const Expr* prefixedVar = nullptr;
  };
  // A parameter or local of a procedure: the name it is declared with, and
  // the name its uses get, made on first use.
  struct Slot {
    std::string_view name;
    std::string_view declared;
    const Var* decl;
    bool isLocal;  // a local whose uses read "<block>_<proc>_<name>"
    bool done = false;
    std::int8_t shared = -1;
    std::string_view use{};
    const Expr* var = nullptr;
  };
  Entry& entryOf(std::string_view name);
  // "<block>_<name>" of e's name, made once; neither adds to the table.
  std::string_view prefixed(Entry& e, std::string_view name);
  bool prefixedShared(Entry& e, std::string_view name);
  bool isShared(std::string_view name) const { return shared_->contains(name); }

  const Program* block_;
  NameMap<Entry> table_;
  const Names* shared_;
  // The globals and every parameter and local entered so far. Most names
  // are none of them, and then need no look-up.
  NameFilter renamed_;
  // The slots of the procedures whose ProcNames live, the latest last.
  std::vector<Slot> slots_;
  std::uint32_t stamps_ = 0;
  std::uint32_t active_ = 0;  // the stamp of the procedure whose names are entered
};

// The names in one procedure: those of the block's procedure `proc`, or,
// without a block, the names as they stand.
class ProcNames {
 public:
  ProcNames(BlockNames& block, const Proc* proc);
  explicit ProcNames(const Names& shared, const Proc* proc = nullptr);
  ~ProcNames();
  ProcNames(const ProcNames&) = delete;
  ProcNames& operator=(const ProcNames&) = delete;

  // The name an assignment to x assigns, the variable v (a VarName) renamed
  // (v itself when its name stays), and the name a call of f calls; given
  // `shared`, each also tells whether that name is a shared variable.
  std::string_view target(std::string_view x, bool* shared = nullptr);
  const Expr* var(const Expr* v, bool* shared = nullptr);
  std::string_view callee(std::string_view f, bool* shared = nullptr);

  // The procedure's name, parameters (ending in "int retpc") and locals.
  std::string_view name() const;
  Vars params() const;
  Vars locals() const;

 private:
  using Slot = BlockNames::Slot;
  Slot& slot(std::size_t i) const { return block_->slots_[first_ + i]; }
  void enter();
  Slot& resolved(std::uint32_t slot);
  bool isShared(Slot& s);
  // "<block>_<x>" when x is written like a local's name in the procedure,
  // "<proc>_<local>"; otherwise empty.
  std::string_view asLocal(std::string_view x);

  BlockNames* block_ = nullptr;
  const Names* shared_ = nullptr;
  const Proc* proc_;
  std::uint32_t stamp_ = 0;
  // In the block's slots: parameters (the added retpc last), then locals.
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

// Statement lists built one inside another on one stack, each taking its
// statements off when it is made: no list buffer per nesting level.
class ListBuilder {
 public:
  ListBuilder();
  ~ListBuilder() { stack_.resize(base_); }
  ListBuilder(const ListBuilder&) = delete;
  ListBuilder& operator=(const ListBuilder&) = delete;

  void push(const Stmt* s) { stack_.push_back(s); }
  void append(Stmts list) { stack_.insert(stack_.end(), list.begin(), list.end()); }
  std::size_t size() const { return stack_.size() - base_; }
  // The statements pushed; `same` when they are exactly its elements.
  Stmts make(Stmts same = {}) const;

 private:
  std::vector<const Stmt*>& stack_;
  std::size_t base_;
};

// One procedure's expressions and statements as the sequential program holds
// them: named as `names` says and, with `retPcZero`, with 0 appended to every
// call as its return pc. Between look() and touched() it also answers whether
// what it rewrote touches a shared variable, asking `callees` about the calls
// in the order of the shared-access analysis and nothing after the answer.
class ProcRewrite {
 public:
  ProcRewrite(ProcNames& names, bool retPcZero, const Callees* callees = nullptr, const Names* shared = nullptr)
      : names_(names), callees_(callees), shared_(shared), retPcZero_(retPcZero) {}

  [[gnu::noinline]] const Expr* expr(const Expr* e);
  [[gnu::noinline]] const Stmt* stmt(const Stmt* s);
  [[gnu::noinline]] Stmts list(Stmts stmts);

  void look() { state_ = State::Looking; }
  bool touched() {
    bool found = state_ == State::Found;
    state_ = State::Idle;
    return found;
  }
  // Notes a use of a name, which touches when it is shared.
  void use(bool shared) {
    if (shared && state_ == State::Looking) state_ = State::Found;
  }
  bool looking() const { return state_ == State::Looking; }

 private:
  enum class State : std::uint8_t { Idle, Looking, Found };
  // Kept apart from the recursion through expr, stmt and list, whose frames
  // stay small that way.
  [[gnu::noinline]] const Expr* var(const Expr* e);
  [[gnu::noinline]] const Expr* call(const Expr* e);
  [[gnu::noinline]] const Stmt* assign(const Stmt* s);

  ProcNames& names_;
  const Callees* callees_;
  const Names* shared_;
  bool retPcZero_;
  State state_ = State::Idle;
};

}  // namespace quorvel
