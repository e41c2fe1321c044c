// Rules that both output syntaxes share; the printers of each syntax are in
// remopla.h (namespace quorvel::remopla) and cprover.h (quorvel::cprover).
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/page_block.h"
#include "base/writer.h"
#include "model/repr.h"

namespace quorvel::writers {

// The operator with one blank on either side, as both syntaxes write it.
inline std::string_view binopText(Binop op) {
  static constexpr std::string_view kTexts[] = {" && ", " || ", " < ",  " > ",  " <= ", " >= ",
                                                " == ", " != ", " + ",  " - ",  " * ",  " / "};
  auto i = static_cast<std::size_t>(op);
  return i < std::size(kTexts) ? kTexts[i] : std::string_view();
}

// Whether the statement's own expression holds a NonDet; nested statement
// lists are not searched.
bool needsDrawLine(const Stmt* s);

// n blanks; nothing for n <= 0.
inline void indent(Writer& out, std::int64_t n) { out.indent(n); }
std::string indent(std::int64_t n);

// Writes what `print` writes, in parentheses when e is a Binary.
template <class Print>
void parenthesized(Writer& out, const Expr* e, Print&& print) {
  bool wrap = e->kind == Expr::Kind::Binary;
  if (wrap) out.put('(');
  print(out);
  if (wrap) out.put(')');
}
std::string parenthesized(const Expr* e, std::string_view text);

// "<name>(<arg>, <arg>, ...)" for a Call, each argument by printArg.
template <class PrintArg>
void putCall(Writer& out, const Expr* call, PrintArg&& printArg) {
  out.put(call->name).put('(');
  putJoined(out, call->args, ", ", printArg);
  out.put(')');
}

// The expressions both syntaxes write alike: a variable, an integer, a
// Boolean as boolText gives it, a negation, a call and an integer draw, each
// subexpression by print. False, with nothing written, for a Binary or a
// NonDet, which each syntax writes its own way.
template <class BoolText, class Print>
bool putCommonExpr(Writer& out, const Expr* e, BoolText&& boolText, Print&& print) {
  switch (e->kind) {
    case Expr::Kind::VarName:
      out.put(e->name);
      return true;
    case Expr::Kind::IntVal:
      out.put(*e->intVal);
      return true;
    case Expr::Kind::BoolVal:
      out.put(boolText(e->boolVal));
      return true;
    case Expr::Kind::Unary:
      out.put("!(");
      print(e->left);
      out.put(')');
      return true;
    case Expr::Kind::Call:
      putCall(out, e, print);
      return true;
    case Expr::Kind::IntNonDet:
      out.put("nondet_int()");
      return true;
    case Expr::Kind::Binary:
    case Expr::Kind::NonDet:
      return false;
  }
  return false;
}

// One Boolean draw at indentation n, "<var> = <function>();", which every
// NonDet reads until the next draw.
void drawLine(Writer& out, std::int64_t n, std::string_view var, std::string_view function);

// The global declarations, one a line: a comment line as it is, a hop as an
// empty line, any other declaration closed by ';'.
template <class PrintDecl>
void putGlobalDecls(Writer& out, Vars decls, PrintDecl&& printDecl) {
  for (const Var* v : decls) {
    switch (v->kind) {
      case Var::Kind::CommentDecl:
        printDecl(out, v);
        out.put('\n');
        break;
      case Var::Kind::HopDecl:
        out.put('\n');
        break;
      default:
        printDecl(out, v);
        out.put(";\n");
        break;
    }
  }
}

// A set of node pointers in one open-addressing table.
class NodeSet {
 public:
  // False when p was there already.
  bool insert(const void* p);
  bool contains(const void* p) const { return count_ && slots_[slot(p)]; }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  template <class F>
  void forEach(F&& f) const {
    for (std::size_t i = 0; i < capacity_; ++i)
      if (slots_[i]) f(slots_[i]);
  }

 private:
  std::size_t slot(const void* p) const;
  void grow();

  const void** slots_ = nullptr;
  std::size_t capacity_ = 0;  // a power of two
  std::size_t count_ = 0;
  // Where the slots are: a small table on the heap, larger ones in a block
  // of their own.
  std::unique_ptr<const void*[]> small_;
  PageBlock large_;
  std::size_t used_ = 0;  // of large_
};

// Looks through statement lists for a GotoErrStmt and notes the statements
// holding lists that it meets more than once. A statement met before is not
// looked into again.
class StmtScan {
 public:
  // Whether a GotoErrStmt occurs in the list, nested lists included.
  bool hasGotoErr(Stmts list);

  NodeSet seen;    // statements looked into, those worth remembering
  NodeSet shared;  // statements met again

 private:
  std::vector<const Stmt*> queue_;
};

// One look at a program's statements before the first byte is written: a
// GotoErrStmt refuses the program, so a refused program never leaves a
// partial file behind; and the statements holding lists that occur more
// than once (the sequentialization shares large blocks) are noted, the only
// ones worth looking up among the kept texts. A large program is looked at
// by two threads, which take the procedures in turns.
class ProgramScan {
 public:
  explicit ProgramScan(Procs procs);
  // For a program whose maker vouches that it shares no statement and
  // holds no GotoErrStmt: nothing is looked at.
  static ProgramScan vouched(Procs procs) { return ProgramScan(procs.size()); }
  // The index of the first procedure that holds a GotoErrStmt, or
  // procs.size().
  std::size_t firstGotoErr() const { return firstGotoErr_; }
  bool shared(const Stmt* s) const { return !scan_.shared.empty() && scan_.shared.contains(s); }
  bool sharesAny() const { return !scan_.shared.empty(); }

 private:
  explicit ProgramScan(std::size_t firstGotoErr) : firstGotoErr_(firstGotoErr) {}

  StmtScan scan_;
  std::size_t firstGotoErr_;
};

// What the caller of a file writer knows of the program's statements.
enum class Statements {
  Unknown,
  // Shares no statement and holds no GotoErrStmt, as the sequentialization
  // builds them without context switches: no look before the first byte.
  // A GotoErrStmt met while printing still fails.
  Unshared,
};

inline ProgramScan lookAt(Procs procs, Statements statements) {
  return statements == Statements::Unshared ? ProgramScan::vouched(procs) : ProgramScan(procs);
}

// Writes the statement at indentation n by print. A statement that holds
// statement lists may be shared by many places of the program: its text is
// then printed once per indentation and copied further on. `printer` tells
// apart the printers of the syntaxes. Without a scan every such statement
// is taken as shared; with one, those it saw shared and those inside them.
template <class Print>
void putStmt(Writer& out, const ProgramScan* scan, const void* printer, std::int64_t n, const Stmt* s,
             Print&& print) {
  if (!holdsLists(s))
    print(out);
  else if (scan && scan->shared(s))
    out.putShared(s, printer, n, print, true);
  else if (!scan || out.insideShared())
    out.putShared(s, printer, n, print);
  else
    print(out);
}

// Prints the statements of a list with sep between two of them. What the
// statements a few places ahead point to is fetched from memory meanwhile:
// most of a large program's nodes are no longer in the cache.
template <class Sep, class Print>
void putStmts(Writer& out, Stmts list, const Sep& sep, Print&& print) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i + 4 < list.size()) __builtin_prefetch(list[i + 4]);
    if (i + 2 < list.size()) {
      const Stmt* a = list[i + 2];
      __builtin_prefetch(a->expr);
      if (holdsLists(a)) __builtin_prefetch(a->body.data());
    }
    if (i) out.put(sep);
    print(list[i]);
  }
}

// The same for procedures, fetching those a few places ahead and their
// parameters.
template <class ProcList, class Sep, class Print>
void putProcs(Writer& out, const ProcList& procs, const Sep& sep, Print&& print) {
  for (std::size_t i = 0; i < procs.size(); ++i) {
    if (i + 4 < procs.size()) __builtin_prefetch(procs[i + 4]);
    if (i + 2 < procs.size()) {
      __builtin_prefetch(procs[i + 2]->params.data());
      __builtin_prefetch(procs[i + 2]->name.data());
    }
    if (i + 1 < procs.size())
      for (const Var* v : procs[i + 1]->params) __builtin_prefetch(v);
    if (i) out.put(sep);
    print(procs[i]);
  }
}

// What the statement printers of both syntaxes share. Derived supplies
// draw(n), the draw line above a statement that needs one, and bare(n, s),
// the statement itself. With a scan of the whole program, only the
// statements it saw shared are looked up among the kept texts.
template <class Derived>
class StmtPrinter {
 public:
  StmtPrinter(Writer& out, const ProgramScan* scan) : out_(out), scan_(scan) {}

  // The statement at indentation n, with its draw line when it needs one.
  void stmt(std::int64_t n, const Stmt* s) {
    static constexpr char kPrinter = 0;
    putStmt(out_, scan_, &kPrinter, n, s, [&](Writer&) {
      if (needsDrawLine(s)) self().draw(n);
      self().bare(n, s);
    });
  }

  void join(std::int64_t n, Stmts list) {
    putStmts(out_, list, '\n', [&](const Stmt* s) { stmt(n, s); });
  }

 protected:
  Derived& self() { return static_cast<Derived&>(*this); }

  Writer& out_;
  const ProgramScan* scan_;
};

// Throws ProgramFailure "the <writer> writer has no text for a <what>",
// followed by " <where>" when where is given.
[[noreturn]] void noText(std::string_view writer, std::string_view what, std::string_view where = {});

}  // namespace quorvel::writers
