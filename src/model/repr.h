// The program model: immutable trees shared by the parser, the
// sequentialization and the writers.
//
// Every node lives in an arena and is never changed or freed after it is
// built, so nodes are handed around as plain `const T*` and subtrees are
// shared freely between trees. Lists are spans of node pointers, also in the
// arena. Names are string views into the arena. The arena is the process's,
// kept until exit, unless an ArenaScope is open (see there).
//
// The arena is not thread-safe; the tool runs its whole pipeline on one
// thread at a time.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct Expr;
struct Stmt;
struct Var;
struct Proc;
struct Program;
struct ConcProgram;

template <class T>
using List = std::span<const T* const>;
using Exprs = List<Expr>;
using Stmts = List<Stmt>;
using Vars = List<Var>;
using Procs = List<Proc>;
using Programs = List<Program>;

enum class Binop : std::uint8_t { And, Or, Le, Ge, Leq, Geq, Eq, Neq, Add, Sub, Mult, Div };
enum class Unop : std::uint8_t { Not };

// Most operators and calls nested in one another in one expression (its
// `depth`) that the parser accepts on the pipeline's large stack; on a
// smaller one it accepts fewer, in proportion (depthLimitFor in
// base/large_stack.h). An operator chain nests too: "a + b + c" is
// (a + b) + c. Every pass recurses on expression trees, the deepest of them
// using up to about 250 bytes of stack per level (1.6 KB with sanitizers),
// well within the 2 KB a level that the limit leaves on any stack; real
// programs stay below a few hundred.
inline constexpr std::uint32_t kMaxExprDepth = 500000;

struct Expr {
  enum class Kind : std::uint8_t { VarName, IntVal, BoolVal, Unary, Binary, Call, NonDet, IntNonDet };
  Kind kind{};
  Binop binop = Binop::And;       // Binary
  Unop unop = Unop::Not;          // Unary
  bool boolVal = false;           // BoolVal
  // Operators and calls on the longest path from here down to a leaf: 0 for
  // a leaf, 1 for "a + b" or "f()". Kept so that the depth of a tree is known
  // without walking it; the builders fill it in, as they fill in boolDraw.
  std::uint32_t depth : 31 = 0;
  // Whether a NonDet occurs here, call arguments included (see hasBoolDraw).
  std::uint32_t boolDraw : 1 = 0;
  // A large input is mostly expression nodes, so each holds only what its
  // kind has, and is built only as long as that: read a field only for the
  // kinds named beside it, and never copy a node.
  union {
    std::string_view name{};      // VarName, Call (callee)
    const mpz_class* intVal;      // IntVal
    __extension__ struct {
      const Expr* left;           // Unary operand, Binary left
      const Expr* right;          // Binary right
    };
  };
  Exprs args{};                   // Call
};

struct Stmt {
  enum class Kind : std::uint8_t {
    Nop, Assign, If, While, Ret, Assume, Assert, Exp, CommentStmt, HopStmt, GotoErrStmt, Atomic
  };
  // As with expressions, a node holds only what its kind has and is built
  // only as long as that: read a field only for the kinds named beside it
  // (text and elseBody, which no kind has both, share their place), and
  // never copy a node.
  Kind kind{};
  const Expr* expr = nullptr;   // Assign value, If/While condition, Ret/Assume/Assert/Exp expression
  union {
    Stmts elseBody;             // If else list
    std::string_view text;      // Assign target, CommentStmt text
  };
  Stmts body{};                 // If then list, While body, Atomic body

  Stmt() : elseBody() {}
};

// Whether the statement holds statement lists: if, while and atomic.
inline bool holdsLists(const Stmt* s) {
  return s->kind == Stmt::Kind::If || s->kind == Stmt::Kind::While || s->kind == Stmt::Kind::Atomic;
}

struct Var {
  enum class Kind : std::uint8_t { IntDecl, BoolDecl, IntDef, BoolDef, VoidDecl, CommentDecl, HopDecl };
  // Built only as long as its kind needs: read intVal for an IntDef only.
  Kind kind{};
  bool boolVal = false;               // BoolDef
  std::string_view text{};            // declared name, or the comment text
  const mpz_class* intVal = nullptr;  // IntDef
};

struct Proc {
  std::string_view type;  // "bool", "int" or "void"
  std::string_view name;
  Vars params;
  Vars locals;
  Stmts stmts;
};

struct Program {
  std::string_view name;
  std::string_view main;
  Vars decls;
  Procs procs;
};

struct ConcProgram {
  std::string_view name;
  Vars shared;
  Programs programs;
};

// ---- Arena-backed storage -------------------------------------------------

// Copies a text into the arena; the view stays valid as long as the arena.
std::string_view intern(std::string_view text);
// Builds a name from pieces without temporary strings on the caller's side.
std::string_view internConcat(std::initializer_list<std::string_view> pieces);
const mpz_class* internInt(const mpz_class& value);
// Room for `bytes` bytes in the arena, for text written straight into it
// (a source file read into it); the caller fills it.
char* arenaRoom(std::size_t bytes);

namespace detail {
void* arenaAlloc(std::size_t bytes, std::size_t align);

class Arena;
// Sends allocations to the process arena while it lives.
class OnProcessArena {
 public:
  OnProcessArena();
  ~OnProcessArena();
  OnProcessArena(const OnProcessArena&) = delete;
  OnProcessArena& operator=(const OnProcessArena&) = delete;

 private:
  Arena* saved_;
};
}  // namespace detail

// While it lives, everything built goes to an arena of its own that is
// released when it ends; nothing built inside may be used after that.
// Scopes nest. For a process that handles many inputs one after another
// (the fuzzer); the tool translates one input per process and needs none.
class ArenaScope {
 public:
  ArenaScope();
  ~ArenaScope();
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;

 private:
  detail::Arena* saved_;
};

// Builds a shared constant in the process arena, so that a function-local
// static stays valid although its first use may be inside an ArenaScope.
template <class F>
auto permanent(F build) {
  detail::OnProcessArena on;
  return build();
}

// For the working tables of a pass over a large program: their memory comes
// from the arena, where fresh memory is cheap (see ArenaScope and the arena),
// and is given back only with it. Growing a table by doubling leaves the old
// room behind, at most as much again as the table.
template <class T>
struct ArenaAllocator {
  using value_type = T;
  ArenaAllocator() = default;
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(detail::arenaAlloc(n * sizeof(T), alignof(T)));
  }
  void deallocate(T*, std::size_t) noexcept {}
  template <class U>
  bool operator==(const ArenaAllocator<U>&) const {
    return true;
  }
};

template <class T>
using ArenaVector = std::vector<T, ArenaAllocator<T>>;

template <class T>
List<T> mkList(std::span<const T* const> items) {
  if (items.empty()) return {};
  auto* mem = static_cast<const T**>(detail::arenaAlloc(sizeof(const T*) * items.size(), alignof(const T*)));
  for (std::size_t i = 0; i < items.size(); ++i) mem[i] = items[i];
  return List<T>(mem, items.size());
}
template <class T>
List<T> mkList(const std::vector<const T*>& items) {
  return mkList<T>(std::span<const T* const>(items.data(), items.size()));
}
template <class T>
List<T> mkList(std::initializer_list<const T*> items) {
  return mkList<T>(std::span<const T* const>(items.begin(), items.size()));
}

// ---- Builders ---------------------------------------------------------------
// Variants without fields are single shared constants.

const Expr* VarName(std::string_view name);
const Expr* IntVal(const mpz_class& value);
const Expr* IntVal(long value);
const Expr* BoolVal(bool value);
const Expr* Unary(Unop op, const Expr* operand);
const Expr* Binary(Binop op, const Expr* left, const Expr* right);
const Expr* Call(std::string_view callee, Exprs args);
const Expr* NonDet();
const Expr* IntNonDet();

const Stmt* Nop();
const Stmt* Assign(std::string_view target, const Expr* value);
const Stmt* If(const Expr* cond, Stmts thenList, Stmts elseList);
const Stmt* While(const Expr* cond, Stmts body);
const Stmt* Ret(const Expr* value);
const Stmt* Assume(const Expr* cond);
const Stmt* Assert(const Expr* cond);
const Stmt* Exp(const Expr* e);
const Stmt* CommentStmt(std::string_view text);
const Stmt* HopStmt();
const Stmt* GotoErrStmt();
const Stmt* Atomic(Stmts body);
// The else list [Nop] that stands for "no else branch".
Stmts noElse();

const Var* IntDecl(std::string_view name);
const Var* BoolDecl(std::string_view name);
const Var* IntDef(std::string_view name, const mpz_class& value);
const Var* BoolDef(std::string_view name, bool value);
// An IntDecl, BoolDecl, IntDef or BoolDef under another name, with the same
// value.
const Var* renamedVar(const Var* d, std::string_view name);
const Var* VoidDecl();
const Var* CommentDecl(std::string_view text);
const Var* HopDecl();

const Proc* mkProc(std::string_view type, std::string_view name, Vars params, Vars locals, Stmts stmts);
const Program* Prog(std::string_view name, std::string_view main, Vars decls, Procs procs);
const ConcProgram* CProg(std::string_view name, Vars shared, Programs programs);

// ---- Accessors and small helpers -------------------------------------------

inline std::string_view procName(const Proc* p) { return p->name; }
inline Vars procLocal(const Proc* p) { return p->locals; }
inline Stmts procStmts(const Proc* p) { return p->stmts; }
inline std::string_view progName(const Program* p) { return p->name; }

// The declared name; empty for VoidDecl, CommentDecl and HopDecl.
std::string_view varName(const Var* v);
// The procedures of a list split by name: how many are named `name`, the
// last of them, and all the others in their given order.
struct ProcSplit {
  const Proc* named = nullptr;
  std::size_t count = 0;
  std::vector<const Proc*> others;
};
ProcSplit splitByName(Procs procs, std::string_view name);

// True for an else list that is exactly [Nop].
bool isNoElse(Stmts elseList);
// Whether a NonDet occurs in the expression, call arguments included
// (IntNonDet does not count).
inline bool hasBoolDraw(const Expr* e) { return e->boolDraw; }

// Every call in an expression or a statement list, those in the arguments of
// other calls included, in source order.
template <class F>
void forEachCall(const Expr* e, F& f) {
  switch (e->kind) {
    case Expr::Kind::Call:
      f(e);
      for (const Expr* a : e->args) forEachCall(a, f);
      return;
    case Expr::Kind::Unary: forEachCall(e->left, f); return;
    case Expr::Kind::Binary:
      forEachCall(e->left, f);
      forEachCall(e->right, f);
      return;
    default: return;
  }
}
template <class F>
void forEachCall(Stmts stmts, F& f) {
  for (const Stmt* s : stmts) {
    if (s->expr) forEachCall(s->expr, f);
    if (holdsLists(s)) forEachCall(s->body, f);
    if (s->kind == Stmt::Kind::If) forEachCall(s->elseBody, f);
  }
}

// ---- Diagnostic text form ---------------------------------------------------

// The escape name of a control character (c < 32) in quoted text: "NUL",
// "SOH", ..., "a", "b", "t", "n", ..., "US". The text form and the parser's
// diagnoses both write it after a backslash.
std::string_view controlName(unsigned char c);

std::string textForm(const Expr* e, int prec = 0);
std::string textForm(const Stmt* s, int prec = 0);
std::string textForm(const Var* v, int prec = 0);
std::string textForm(const Proc* p, int prec = 0);
std::string textForm(const Program* p, int prec = 0);
std::string textForm(const ConcProgram* p, int prec = 0);
std::string textForm(Binop op, int prec = 0);
std::string textForm(Unop op, int prec = 0);
// A text in double quotes with the escapes of the text form ("\"", "\\",
// "\n", "\DEL", ...).
std::string quotedText(std::string_view text);
// The list form: "[" elements at precedence 0 joined by "," "]".
std::string textForm(Exprs list);
std::string textForm(Stmts list);
std::string textForm(Vars list);
std::string textForm(Procs list);
std::string textForm(Programs list);

}  // namespace quorvel
