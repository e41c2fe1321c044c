/*
 * Implements the arena-backed program model declared in repr.h: a bump arena, the builders that
 * put nodes into it, and a printer of the diagnostic text form. A global pair of arena pointers
 * decides where allocations go. The process arena is never freed. ArenaScope swaps in a fresh
 * arena and deletes it when the scope ends, and OnProcessArena (used by permanent and constant)
 * briefly routes allocations back to the process arena so that function-local static constants
 * outlive any scope. Each builder fills a node value on the stack, derives its depth and boolDraw
 * from its children, then copies into the arena only the bytes its kind uses. Form walks the
 * finished trees and writes them as constructor applications, adding parentheses according to a
 * precedence argument.
 */
#include "model/repr.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/page_block.h"

namespace quorvel {

namespace detail {

// Bump allocator: nodes are released only with the whole arena.
//
// A fresh small page costs a trap and a clearing of its own, and on the
// virtual machines the tool runs on that is the largest single cost of a
// large translation: 32 MB touched in small pages take as long as parsing
// them. So only the first chunk, enough for a small input, comes from the
// heap; every further chunk is a large region mapped on huge-page bounds and
// offered huge pages. Regions are reserved, not touched: memory in use grows
// by at most one huge page beyond what the nodes fill.
class Arena {
 public:
  // Each mapped chunk is at least this size, 32 MB. A single request larger than this gets a
  // region of exactly its own size.
  static constexpr std::size_t kRegion = 32u << 20;

  // firstChunk is the size of the heap chunk, which is used only if the very first request fits in
  // it.
  explicit Arena(std::size_t firstChunk) : first_(firstChunk) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Rounds the offset up to align, which must be a power of two for the mask to work: with used_
  // 13 and align 8, at is (13 + 7) & ~7 = 16. A request that does not fit abandons the rest of the
  // current chunk, which is never reused.
  void* alloc(std::size_t bytes, std::size_t align) {
    // The bound is 32 MB * 1024, or 32 GiB.
    if (bytes > kRegion * 1024) throw std::bad_alloc();  // no size arithmetic can wrap
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (!chunk_ || at + bytes > size_) {
      newChunk(bytes);
      at = 0;
    }
    used_ = at + bytes;
    return chunk_ + at;
  }
  // The node of a small value, built once: translations compare program
  // counters and phases with the same few numbers again and again.
  static constexpr long kSmallInts = 4096;
  // Returns a reference to the cache slot so that the caller can fill it. The table is allocated
  // lazily in this arena, so each ArenaScope has its own cache, which is dropped with it. The
  // caller must keep value in [0, kSmallInts); this function does not check it.
  const Expr*& smallInt(long value) {
    if (!smallInts_) {
      smallInts_ = static_cast<const Expr**>(alloc(sizeof(const Expr*) * kSmallInts, alignof(const Expr*)));
      std::fill_n(smallInts_, kSmallInts, nullptr);
    }
    return smallInts_[value];
  }

 private:
  // The heap chunk is used only when nothing has been allocated yet and the request fits in it.
  // Everything else gets a mapped region of max(bytes, kRegion). For example, a first request of
  // 300 KB is larger than 256 KB, so it goes straight to a 32 MB region and no heap chunk is ever
  // made.
  void newChunk(std::size_t bytes) {
    if (!chunk_ && bytes <= first_) {
      small_ = std::make_unique_for_overwrite<std::byte[]>(first_);
      chunk_ = small_.get();
      size_ = first_;
      return;
    }
    std::size_t size = bytes > kRegion ? bytes : kRegion;
    // If the reserve throws, no region has been obtained and the arena is unchanged.
    mapped_.reserve(mapped_.size() + 1);  // no failure once mapped
    PageBlock region(size);
    // A region without data is reported as bad_alloc, the same way a heap failure is.
    if (!region.data()) throw std::bad_alloc();
    chunk_ = reinterpret_cast<std::byte*>(region.data());
    size_ = size;
    mapped_.push_back(std::move(region));
  }

  std::size_t first_;
  // Keeps the first chunk alive after later chunks replace it as chunk_, because nodes in it
  // remain in use.
  std::unique_ptr<std::byte[]> small_;
  std::vector<PageBlock> mapped_;
  std::byte* chunk_ = nullptr;
  std::size_t size_ = 0;
  // Offset of the next free byte in chunk_, and size_ is chunk_'s length. Both describe only the
  // current chunk.
  std::size_t used_ = 0;
  const Expr** smallInts_ = nullptr;  // in the arena
};

}  // namespace detail

namespace {

using detail::Arena;

// What a small input needs in all; a larger one goes on in huge pages.
constexpr std::size_t kFirstChunk = 256u << 10;

struct Arenas {
  Arena* process;  // never destroyed: nodes may be used until exit
  Arena* current;  // the innermost ArenaScope's, or the process arena
};

// A function-local static, so the process arena is created on the first allocation of any kind.
Arenas& arenas() {
  static Arenas a = [] {
    auto* process = new Arena(kFirstChunk);
    return Arenas{process, process};
  }();
  return a;
}

// Every allocation in this file goes through current, so the arena a node lands in is fixed at the
// moment it is built.
Arena& arena() { return *arenas().current; }
// The largest depth a node records.
constexpr std::uint32_t kDeepest = (std::uint32_t{1} << 31) - 1;

// One level above the deepest of the given depths; stays at the top of the
// range rather than wrapping.
std::uint32_t above(std::uint32_t deepest) { return deepest >= kDeepest ? kDeepest : deepest + 1; }

template <class T>
const T* make(const T& value) {
  // Copies the full sizeof(T) with placement new. Proc, Program and ConcProgram are built this
  // way.
  void* mem = arena().alloc(sizeof(T), alignof(T));
  return new (mem) T(value);
}

// A shared constant, built once in the process arena.
template <class T>
const T* constant(const T& value) {
  // permanent points current at the process arena only for this build, so the static pointer the
  // caller keeps stays valid after any ArenaScope ends.
  return permanent([&] { return make(value); });
}

}  // namespace

// Saves and restores the current arena, so redirections nest in last-in, first-out order.
detail::OnProcessArena::OnProcessArena() : saved_(arenas().current) { arenas().current = arenas().process; }
detail::OnProcessArena::~OnProcessArena() { arenas().current = saved_; }

// Each scope gets its own arena with its own heap first chunk. The destructor frees that arena's
// heap chunk and regions, then restores the saved arena. Scopes must therefore end in the reverse
// order of their opening.
ArenaScope::ArenaScope() : saved_(arenas().current) { arenas().current = new Arena(kFirstChunk); }
ArenaScope::~ArenaScope() {
  delete arenas().current;
  arenas().current = saved_;
}

void* detail::arenaAlloc(std::size_t bytes, std::size_t align) { return arena().alloc(bytes, align); }

// Empty text allocates nothing and returns an empty view. Non-empty text is copied with alignment
// 1 and no terminator.
std::string_view intern(std::string_view text) {
  if (text.empty()) return {};
  char* mem = static_cast<char*>(arena().alloc(text.size(), 1));
  std::memcpy(mem, text.data(), text.size());
  return {mem, text.size()};
}

// Works in two passes, summing the sizes and then copying into one allocation. For example,
// {"pc_", "2"} gives n = 4 and the view "pc_2".
std::string_view internConcat(std::initializer_list<std::string_view> pieces) {
  std::size_t n = 0;
  for (auto p : pieces) n += p.size();
  if (n == 0) return {};
  char* mem = static_cast<char*>(arena().alloc(n, 1));
  char* at = mem;
  for (auto p : pieces) {
    std::memcpy(at, p.data(), p.size());
    at += p.size();
  }
  return {mem, n};
}

const mpz_class* internInt(const mpz_class& value) {
  // The value and its limbs in the arena, read-only: GMP never writes or
  // frees limbs that it did not allocate, so the value lives and dies with
  // the arena like the nodes, and costs no allocation of its own.
  const mpz_srcptr from = value.get_mpz_t();
  const std::size_t limbs = mpz_size(from);
  // The mpz_class and its limbs share one allocation: a 3-limb value with 8-byte limbs takes
  // sizeof(mpz_class) + 24 bytes.
  auto* mem = static_cast<std::byte*>(arena().alloc(sizeof(mpz_class) + limbs * sizeof(mp_limb_t), alignof(mpz_class)));
  auto* digits = reinterpret_cast<mp_limb_t*>(mem + sizeof(mpz_class));
  if (limbs > 0) std::memcpy(digits, mpz_limbs_read(from), limbs * sizeof(mp_limb_t));
  auto* interned = new (mem) mpz_class();
  mpz_clear(interned->get_mpz_t());  // whatever an older GMP allocated at the start
  const auto size = static_cast<mp_size_t>(limbs);
  // The sign travels in the size passed to mpz_roinit_n: -3 for a negative 3-limb value. Zero
  // limbs give the value 0.
  mpz_roinit_n(interned->get_mpz_t(), digits, mpz_sgn(from) < 0 ? -size : size);
  return interned;
}

// The bytes are unaligned and uninitialized.
char* arenaRoom(std::size_t bytes) { return static_cast<char*>(arena().alloc(bytes, 1)); }

// ---- Builders ---------------------------------------------------------------

namespace {

// An expression node of one kind, its fields filled in by the caller.
Expr expr(Expr::Kind kind, std::uint32_t depth = 0, bool boolDraw = false) {
  // Leaves get depth 0 and boolDraw false. Operator and call builders pass the values they derive.
  Expr e;
  e.kind = kind;
  e.depth = depth;
  e.boolDraw = boolDraw;
  return e;
}

// The bytes of an expression node of e's kind: its fields end there.
std::size_t exprBytes(Expr::Kind kind) {
  // The union begins at name. VarName, Unary and Binary end before args, and IntVal needs only the
  // pointer part of the union. BoolVal, NonDet and IntNonDet stop at the union, which still keeps
  // boolVal, binop and unop because they lie before it.
  switch (kind) {
    case Expr::Kind::Call:
      return sizeof(Expr);
    case Expr::Kind::VarName:
    case Expr::Kind::Unary:
    case Expr::Kind::Binary:
      return offsetof(Expr, args);
    case Expr::Kind::IntVal:
      return offsetof(Expr, name) + sizeof(const mpz_class*);
    case Expr::Kind::BoolVal:
    case Expr::Kind::NonDet:
    case Expr::Kind::IntNonDet:
      break;
  }
  return offsetof(Expr, name);
}

// The same for statements.
std::size_t stmtBytes(const Stmt& s) {
  // If, While and Atomic use every field. Assign and CommentStmt need the union for text but not
  // body. Every other kind stops at elseBody and keeps only kind and expr.
  if (holdsLists(&s)) return sizeof(Stmt);
  if (s.kind == Stmt::Kind::Assign || s.kind == Stmt::Kind::CommentStmt) return offsetof(Stmt, body);
  return offsetof(Stmt, elseBody);
}

// Copies the first `bytes` of a node, those of the fields its kind has,
// into the arena.
template <class T>
const T* makeShort(const T& value, std::size_t bytes) {
  // memcpy copies only the prefix, and no bytes beyond it are allocated.
  void* mem = arena().alloc(bytes, alignof(T));
  std::memcpy(mem, &value, bytes);
  return static_cast<const T*>(mem);
}

const Var* make(const Var& v) {
  // intVal is Var's last field and only IntDef has it, so every other kind stops before it.
  return makeShort(v, v.kind == Var::Kind::IntDef ? sizeof(Var) : offsetof(Var, intVal));
}
const Stmt* make(const Stmt& s) { return makeShort(s, stmtBytes(s)); }
const Expr* make(const Expr& e) { return makeShort(e, exprBytes(e.kind)); }

// Builds a new node on every call, with no caching; IntVal does the caching.
const Expr* intNode(const mpz_class& value) {
  Expr e = expr(Expr::Kind::IntVal);
  e.intVal = internInt(value);
  return make(e);
}

}  // namespace

const Expr* VarName(std::string_view name) {
  Expr e = expr(Expr::Kind::VarName);
  e.name = name;
  return make(e);
}
// Values in [0, 4096) are shared within an arena, so IntVal(7) twice returns the same pointer. -1
// and 4096 build a new node on each call.
const Expr* IntVal(long value) {
  if (value < 0 || value >= Arena::kSmallInts) return intNode(mpz_class(value));
  const Expr*& node = arena().smallInt(value);
  if (!node) node = intNode(mpz_class(value));
  return node;
}
const Expr* IntVal(const mpz_class& value) {
  // A small mpz value goes through the long overload, so IntVal(mpz_class(7)) and IntVal(7L)
  // return the same node.
  if (sgn(value) >= 0 && value < Arena::kSmallInts) return IntVal(value.get_si());
  return intNode(value);
}
// Two constants in the process arena. False is the plain BoolVal, whose boolVal defaults to false.
const Expr* BoolVal(bool value) {
  static const Expr* t = constant([] {
    Expr e = expr(Expr::Kind::BoolVal);
    e.boolVal = true;
    return e;
  }());
  static const Expr* f = constant(expr(Expr::Kind::BoolVal));
  return value ? t : f;
}
const Expr* Unary(Unop op, const Expr* operand) {
  // The depth is one above the operand's, saturating at kDeepest. The operand's NonDet flag
  // carries up.
  Expr e = expr(Expr::Kind::Unary, above(operand->depth), operand->boolDraw);
  e.unop = op;
  e.left = operand;
  return make(e);
}
const Expr* Binary(Binop op, const Expr* left, const Expr* right) {
  // For a + (b * c), the leaves have depth 0, b * c has depth 1 and the sum has depth 2.
  Expr e = expr(Expr::Kind::Binary, above(std::max(left->depth, right->depth)), left->boolDraw || right->boolDraw);
  e.binop = op;
  e.left = left;
  e.right = right;
  return make(e);
}
// With no arguments the depth is above(0) = 1, so "f()" counts as 1. A NonDet in any argument
// marks the call.
const Expr* Call(std::string_view callee, Exprs args) {
  std::uint32_t deepest = 0;
  bool draw = false;
  for (const Expr* a : args) {
    deepest = std::max<std::uint32_t>(deepest, a->depth);
    draw = draw || a->boolDraw;
  }
  Expr e = expr(Expr::Kind::Call, above(deepest), draw);
  e.name = callee;
  e.args = args;
  return make(e);
}
const Expr* NonDet() {
  // The only node built with boolDraw set; every other node gets the flag by propagation from its
  // children.
  static const Expr* e = constant(expr(Expr::Kind::NonDet, 0, true));
  return e;
}
const Expr* IntNonDet() {
  // Unlike NonDet, IntNonDet leaves boolDraw clear, as hasBoolDraw's rule requires.
  static const Expr* e = constant(expr(Expr::Kind::IntNonDet));
  return e;
}

namespace {

// A statement node of one kind, its fields filled in by the caller.
Stmt stmtOf(Stmt::Kind kind, const Expr* e = nullptr, Stmts body = {}) {
  // Stmt's constructor zeroes elseBody, so text remains an empty view unless the caller sets it.
  Stmt s;
  s.kind = kind;
  s.expr = e;
  s.body = body;
  return s;
}

}  // namespace

const Stmt* Nop() {
  static const Stmt* s = constant(stmtOf(Stmt::Kind::Nop));
  return s;
}
const Stmt* Assign(std::string_view target, const Expr* value) {
  Stmt s = stmtOf(Stmt::Kind::Assign, value);
  s.text = target;
  return make(s);
}
const Stmt* If(const Expr* cond, Stmts thenList, Stmts elseList) {
  Stmt s = stmtOf(Stmt::Kind::If, cond, thenList);
  s.elseBody = elseList;
  return make(s);
}
const Stmt* While(const Expr* cond, Stmts body) {
  return make(stmtOf(Stmt::Kind::While, cond, body));
}
const Stmt* Ret(const Expr* value) { return make(stmtOf(Stmt::Kind::Ret, value)); }
const Stmt* Assume(const Expr* cond) { return make(stmtOf(Stmt::Kind::Assume, cond)); }
const Stmt* Assert(const Expr* cond) { return make(stmtOf(Stmt::Kind::Assert, cond)); }
const Stmt* Exp(const Expr* e) { return make(stmtOf(Stmt::Kind::Exp, e)); }
const Stmt* CommentStmt(std::string_view text) {
  Stmt s = stmtOf(Stmt::Kind::CommentStmt);
  s.text = text;
  return make(s);
}
const Stmt* HopStmt() {
  static const Stmt* s = constant(stmtOf(Stmt::Kind::HopStmt));
  return s;
}
const Stmt* GotoErrStmt() {
  static const Stmt* s = constant(stmtOf(Stmt::Kind::GotoErrStmt));
  return s;
}
const Stmt* Atomic(Stmts body) { return make(stmtOf(Stmt::Kind::Atomic, nullptr, body)); }
// Both the Nop and the list storage are built once in the process arena, so every caller gets the
// same span, even from inside a scope.
Stmts noElse() {
  static const Stmts l = permanent([] { return mkList<Stmt>({Nop()}); });
  return l;
}

// The Var overload of make trims intVal for every kind but IntDef.
const Var* IntDecl(std::string_view name) { return make(Var{.kind = Var::Kind::IntDecl, .text = name}); }
const Var* BoolDecl(std::string_view name) { return make(Var{.kind = Var::Kind::BoolDecl, .text = name}); }
const Var* IntDef(std::string_view name, const mpz_class& value) {
  return make(Var{.kind = Var::Kind::IntDef, .text = name, .intVal = internInt(value)});
}
const Var* BoolDef(std::string_view name, bool value) {
  return make(Var{.kind = Var::Kind::BoolDef, .boolVal = value, .text = name});
}
// The intVal pointer is shared rather than interned again, and only an IntDef has that field to
// copy.
const Var* renamedVar(const Var* d, std::string_view name) {
  Var v{.kind = d->kind, .boolVal = d->boolVal, .text = name};
  if (d->kind == Var::Kind::IntDef) v.intVal = d->intVal;
  return make(v);
}
const Var* VoidDecl() {
  static const Var* v = constant(Var{.kind = Var::Kind::VoidDecl});
  return v;
}
const Var* CommentDecl(std::string_view text) { return make(Var{.kind = Var::Kind::CommentDecl, .text = text}); }
const Var* HopDecl() {
  static const Var* v = constant(Var{.kind = Var::Kind::HopDecl});
  return v;
}

const Proc* mkProc(std::string_view type, std::string_view name, Vars params, Vars locals, Stmts stmts) {
  return make(Proc{type, name, params, locals, stmts});
}
const Program* Prog(std::string_view name, std::string_view main, Vars decls, Procs procs) {
  return make(Program{name, main, decls, procs});
}
const ConcProgram* CProg(std::string_view name, Vars shared, Programs programs) {
  return make(ConcProgram{name, shared, programs});
}

std::string_view varName(const Var* v) {
  switch (v->kind) {
    case Var::Kind::IntDecl:
    case Var::Kind::BoolDecl:
    case Var::Kind::IntDef:
    case Var::Kind::BoolDef:
      return v->text;
    default:
      return {};
  }
}

// named ends up as the last match, and stays null when count is 0. A count above 1 tells the
// caller there are duplicates. others lives on the heap, not in the arena.
ProcSplit splitByName(Procs procs, std::string_view name) {
  ProcSplit split;
  split.others.reserve(procs.size());
  for (const Proc* p : procs) {
    if (p->name == name) {
      ++split.count;
      split.named = p;
    } else {
      split.others.push_back(p);
    }
  }
  return split;
}

// Only the single element's kind is checked, so any [Nop] list counts, not only the one noElse()
// returns.
bool isNoElse(Stmts elseList) { return elseList.size() == 1 && elseList[0]->kind == Stmt::Kind::Nop; }

// ---- Diagnostic text form ---------------------------------------------------

std::string_view controlName(unsigned char c) {
  static const char* const kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",
                                         "b",   "t",   "n",   "v",   "f",   "r",   "SO",  "SI",
                                         "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                         "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  // Any c of 32 or more gets an empty view.
  return c < 32 ? kNames[c] : std::string_view();
}

namespace {

// Indexed by the Binop value, so its order must follow the enum.
const char* const kBinopNames[] = {"And", "Or", "Le", "Ge", "Leq", "Geq", "Eq", "Neq", "Add", "Sub", "Mult", "Div"};

// a"b becomes "a\"b", a newline becomes \n, 127 becomes \DEL, and bytes of 128 or more pass
// through unchanged.
void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32) {
      out += '\\';
      out += controlName(c);
      // "\SO" followed by "H" would read as "\SOH".
      if (c == 14 && i + 1 < s.size() && s[i + 1] == 'H') out += "\\&";
    } else if (c == 127) {
      out += "\\DEL";
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// d is the precedence of the context: a constructor with fields is parenthesized at 11 or above,
// as an argument of an application would be.
class Form {
 public:
  std::string out;

  void text(std::string_view s) { appendQuoted(out, s); }

  void integer(const mpz_class& v, int d) {
    // A negative number is parenthesized above 6; every caller here passes 11, so -3 prints as
    // "IntVal (-3)".
    bool paren = sgn(v) < 0 && d > 6;
    if (paren) out += '(';
    out += v.get_str();
    if (paren) out += ')';
  }

  // Opens a variant with fields; returns whether it needs closing.
  bool open(const char* name, int d) {
    bool paren = d >= 11;
    if (paren) out += '(';
    out += name;
    return paren;
  }
  void close(bool paren) {
    if (paren) out += ')';
  }

  // Kinds without fields never take parentheses. Unary always prints "Not", the only Unop.
  void expr(const Expr* e, int d) {
    using K = Expr::Kind;
    switch (e->kind) {
      case K::NonDet: out += "NonDet"; return;
      case K::IntNonDet: out += "IntNonDet"; return;
      case K::VarName: {
        bool p = open("VarName ", d);
        text(e->name);
        return close(p);
      }
      case K::IntVal: {
        bool p = open("IntVal ", d);
        integer(*e->intVal, 11);
        return close(p);
      }
      case K::BoolVal: {
        bool p = open("BoolVal ", d);
        out += e->boolVal ? "True" : "False";
        return close(p);
      }
      case K::Unary: {
        bool p = open("Unary Not ", d);
        expr(e->left, 11);
        return close(p);
      }
      case K::Binary: {
        bool p = open("Binary ", d);
        out += kBinopNames[static_cast<int>(e->binop)];
        out += ' ';
        expr(e->left, 11);
        out += ' ';
        expr(e->right, 11);
        return close(p);
      }
      case K::Call: {
        bool p = open("Call ", d);
        text(e->name);
        out += ' ';
        list(e->args);
        return close(p);
      }
    }
  }

  void stmt(const Stmt* s, int d) {
    using K = Stmt::Kind;
    switch (s->kind) {
      case K::Nop: out += "Nop"; return;
      case K::HopStmt: out += "HopStmt"; return;
      case K::GotoErrStmt: out += "GotoErrStmt"; return;
      case K::Assign: {
        // Assign prints infix, as "\"x\" := VarName \"y\"", parenthesized at 10 or above. Its
        // value is printed at 10, so a value with fields gets parentheses.
        bool p = d >= 10;
        if (p) out += '(';
        text(s->text);
        out += " := ";
        expr(s->expr, 10);
        if (p) out += ')';
        return;
      }
      case K::If: {
        bool p = open("If ", d);
        expr(s->expr, 11);
        out += ' ';
        list(s->body);
        out += ' ';
        list(s->elseBody);
        return close(p);
      }
      case K::While: {
        bool p = open("While ", d);
        expr(s->expr, 11);
        out += ' ';
        list(s->body);
        return close(p);
      }
      // Each of these holds one expression, printed as an argument at 11.
      case K::Ret: return wrapped("Ret ", s->expr, d);
      case K::Assume: return wrapped("Assume ", s->expr, d);
      case K::Assert: return wrapped("Assert ", s->expr, d);
      case K::Exp: return wrapped("Exp ", s->expr, d);
      case K::CommentStmt: {
        bool p = open("CommentStmt ", d);
        text(s->text);
        return close(p);
      }
      case K::Atomic: {
        bool p = open("Atomic ", d);
        list(s->body);
        return close(p);
      }
    }
  }

  void wrapped(const char* name, const Expr* e, int d) {
    bool p = open(name, d);
    expr(e, 11);
    close(p);
  }

  void var(const Var* v, int d) {
    using K = Var::Kind;
    switch (v->kind) {
      case K::VoidDecl: out += "VoidDecl"; return;
      case K::HopDecl: out += "HopDecl"; return;
      case K::IntDecl:
      case K::BoolDecl:
      case K::CommentDecl: {
        bool p = open(v->kind == K::IntDecl ? "IntDecl " : v->kind == K::BoolDecl ? "BoolDecl " : "CommentDecl ", d);
        text(v->text);
        return close(p);
      }
      case K::IntDef: {
        bool p = open("IntDef ", d);
        text(v->text);
        out += ' ';
        integer(*v->intVal, 11);
        return close(p);
      }
      case K::BoolDef: {
        bool p = open("BoolDef ", d);
        text(v->text);
        out += v->boolVal ? " True" : " False";
        return close(p);
      }
    }
  }

  void proc(const Proc* p, int d) {
    // The tuple parentheses are always written; the outer ones appear only at 11 or above.
    bool paren = open("Proc (", d);
    text(p->type);
    out += ',';
    text(p->name);
    out += ',';
    list(p->params);
    out += ',';
    list(p->locals);
    out += ',';
    list(p->stmts);
    out += ')';
    close(paren);
  }

  void program(const Program* p, int d) {
    bool paren = open("Prog (", d);
    text(p->name);
    out += ',';
    text(p->main);
    out += ',';
    list(p->decls);
    out += ',';
    list(p->procs);
    out += ')';
    close(paren);
  }

  void conc(const ConcProgram* p, int d) {
    bool paren = open("CProg (", d);
    text(p->name);
    out += ',';
    list(p->shared);
    out += ',';
    list(p->programs);
    out += ')';
    close(paren);
  }

  // List elements print at precedence 0, so they never get outer parentheses.
  void item(const Expr* e) { expr(e, 0); }
  void item(const Stmt* s) { stmt(s, 0); }
  void item(const Var* v) { var(v, 0); }
  void item(const Proc* p) { proc(p, 0); }
  void item(const Program* p) { program(p, 0); }

  template <class T>
  void list(List<T> items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out += ',';
      item(items[i]);
    }
    out += ']';
  }
};

}  // namespace

// Each overload builds a fresh Form and moves out its text.
std::string textForm(const Expr* e, int prec) {
  Form f;
  f.expr(e, prec);
  return std::move(f.out);
}
std::string textForm(const Stmt* s, int prec) {
  Form f;
  f.stmt(s, prec);
  return std::move(f.out);
}
std::string textForm(const Var* v, int prec) {
  Form f;
  f.var(v, prec);
  return std::move(f.out);
}
std::string textForm(const Proc* p, int prec) {
  Form f;
  f.proc(p, prec);
  return std::move(f.out);
}
std::string textForm(const Program* p, int prec) {
  Form f;
  f.program(p, prec);
  return std::move(f.out);
}
std::string textForm(const ConcProgram* p, int prec) {
  Form f;
  f.conc(p, prec);
  return std::move(f.out);
}
std::string quotedText(std::string_view text) {
  std::string out;
  appendQuoted(out, text);
  return out;
}

// Operators ignore precedence and print their name alone.
std::string textForm(Binop op, int) { return kBinopNames[static_cast<int>(op)]; }
std::string textForm(Unop, int) { return "Not"; }

template <class T>
static std::string listForm(List<T> l) {
  Form f;
  f.list(l);
  return std::move(f.out);
}
std::string textForm(Exprs l) { return listForm(l); }
std::string textForm(Stmts l) { return listForm(l); }
std::string textForm(Vars l) { return listForm(l); }
std::string textForm(Procs l) { return listForm(l); }
std::string textForm(Programs l) { return listForm(l); }

}  // namespace quorvel
