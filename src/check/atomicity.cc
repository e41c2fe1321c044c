/*
 * Checks that each assignment and each condition or expression statement of a concurrent program
 * reads or writes at most one shared variable, and renders offending expressions in surface form
 * for the messages. Checker holds the set of shared names and one growing Verdict. The walk goes
 * from programs to procs to statements, and each offending assignment or expression adds one line
 * through startMessage. Every public entry point builds a new Checker through checkWith and takes
 * its verdict, so nothing is carried between calls. count and showInto recurse over the same
 * expression kinds.
 */
#include "check/atomicity.h"

#include <unordered_set>
#include <utility>

namespace quorvel {
namespace {

// Gives each operator its text in messages. The final empty return covers a value outside the
// listed cases.
std::string_view binOpText(Binop op) {
  switch (op) {
    case Binop::And: return "&&";
    case Binop::Or: return "||";
    case Binop::Le: return "<";
    case Binop::Ge: return ">";
    case Binop::Leq: return "<=";
    case Binop::Geq: return ">=";
    case Binop::Eq: return "==";
    case Binop::Neq: return "!=";
    case Binop::Add: return "+";
    case Binop::Sub: return "-";
    case Binop::Mult: return "*";
    case Binop::Div: return "/";
  }
  return "";
}

// One walk appends every message to a single verdict, so a long program costs
// time linear in its size instead of re-joining texts at every list level.
class Checker {
 public:
  explicit Checker(Vars shared) {
    for (const Var* v : shared) names_.insert(varName(v));
  }

  Verdict take() { return std::move(acc_); }

  // Counts occurrences, not distinct names: x + x with x shared gives 2. A call adds one for its
  // own name when that name is shared, plus the counts of all its arguments.
  std::int64_t count(const Expr* e) const {
    switch (e->kind) {
      case Expr::Kind::VarName:
        return isShared(e->name);
      case Expr::Kind::IntVal:
      case Expr::Kind::BoolVal:
      case Expr::Kind::NonDet:
      case Expr::Kind::IntNonDet:
        return 0;
      case Expr::Kind::Unary:
        return count(e->left);
      case Expr::Kind::Binary:
        return count(e->left) + count(e->right);
      case Expr::Kind::Call:
        return isShared(e->name) + countAll(e->args);
    }
    return 0;
  }

  std::int64_t countAll(Exprs es) const {
    std::int64_t n = 0;
    for (const Expr* e : es) n += count(e);
    return n;
  }

  void programs(Programs ps) {
    for (const Program* p : ps) program(p);
  }
  void program(const Program* p) { procs(p->procs); }
  void procs(Procs ps) {
    for (const Proc* p : ps) proc(p);
  }
  void proc(const Proc* p) { stmts(p->stmts); }
  void stmts(Stmts ss) {
    for (const Stmt* s : ss) stmt(s);
  }

  void stmt(const Stmt* s) {
    switch (s->kind) {
      case Stmt::Kind::Assign:
        // The target counts as one occurrence. For x = y + 1 with x and y shared, 1 + 1 = 2 > 1,
        // so the line "    Statement x = (y+1) is not atomic :(" is added.
        if (isShared(s->text) + count(s->expr) > 1) {
          std::string& out = startMessage();
          out += "    Statement ";
          out += s->text;
          out += " = ";
          showInto(out, s->expr);
          out += " is not atomic :(";
        }
        return;
      case Stmt::Kind::If:
        // Only the condition is counted as a whole. The branches are walked statement by
        // statement, so each offending statement in them gets a line of its own.
        expr(s->expr);
        stmts(s->body);
        stmts(s->elseBody);
        return;
      case Stmt::Kind::While:
        expr(s->expr);
        stmts(s->body);
        return;
      case Stmt::Kind::Ret:
      case Stmt::Kind::Assume:
      case Stmt::Kind::Assert:
      case Stmt::Kind::Exp:
        expr(s->expr);
        return;
      case Stmt::Kind::Atomic:  // the block is atomic by construction
      case Stmt::Kind::Nop:
      case Stmt::Kind::CommentStmt:
      case Stmt::Kind::HopStmt:
      case Stmt::Kind::GotoErrStmt:
        return;
    }
  }

  void expr(const Expr* e) {
    // Zero or one shared occurrence passes without a message and leaves the flag as it is.
    if (count(e) <= 1) return;
    std::string& out = startMessage();
    out += "    Expression ";
    showInto(out, e);
    out += " is not atomic :(";
  }

  // Static, so showExp and showExps can use it without a set of shared names. Every unary and
  // binary node is wrapped in parentheses, so the text never depends on precedence.
  static void showInto(std::string& out, const Expr* e) {
    switch (e->kind) {
      case Expr::Kind::VarName:
        out += e->name;
        return;
      case Expr::Kind::IntVal:
        out += e->intVal->get_str();
        return;
      case Expr::Kind::BoolVal:
        out += e->boolVal ? "True" : "False";
        return;
      case Expr::Kind::Unary:
        out += '(';
        out += '!';  // Not is the only unary operator
        showInto(out, e->left);
        out += ')';
        return;
      case Expr::Kind::Binary:
        out += '(';
        showInto(out, e->left);
        out += binOpText(e->binop);
        showInto(out, e->right);
        out += ')';
        return;
      case Expr::Kind::Call:
        out += e->name;
        out += '(';
        showAllInto(out, e->args);
        out += ')';
        return;
      case Expr::Kind::NonDet:
        out += '?';
        return;
      case Expr::Kind::IntNonDet:
        out += "??";
        return;
    }
  }

  static void showAllInto(std::string& out, Exprs es) {
    bool first = true;
    for (const Expr* e : es) {
      if (!first) out += ',';
      first = false;
      showInto(out, e);
    }
  }

 private:
  // Returns 0 or 1 so that the result adds straight into the counts.
  std::int64_t isShared(std::string_view name) const { return names_.count(name) ? 1 : 0; }

  // Any message makes the whole verdict fail. The line feed goes before every message except the
  // first, so the verdict never ends in a line feed.
  std::string& startMessage() {
    acc_.flag = false;
    if (!acc_.message.empty()) acc_.message += '\n';
    return acc_.message;
  }

  std::unordered_set<std::string_view> names_;
  Verdict acc_;
};

// The verdict of one walk of the checker over x.
template <class T>
Verdict checkWith(Vars shared, void (Checker::*walk)(T), T x) {
  // The Checker is new for each call, so a verdict never holds messages from an earlier check.
  Checker c(shared);
  (c.*walk)(x);
  return c.take();
}

}  // namespace

Verdict checkAtomicity(const ConcProgram* program) { return checkAtomicityProgs(program->programs, program->shared); }

Verdict checkAtomicityProgs(Programs programs, Vars shared) {
  return checkWith(shared, &Checker::programs, programs);
}

Verdict checkAtomicityProg(const Program* program, Vars shared) {
  return checkWith(shared, &Checker::program, program);
}

Verdict checkAtomicityProcs(Procs procs, Vars shared) {
  return checkWith(shared, &Checker::procs, procs);
}

Verdict checkAtomicityProc(const Proc* proc, Vars shared) {
  return checkWith(shared, &Checker::proc, proc);
}

Verdict checkStmtsAtomic(Stmts stmts, Vars shared) {
  return checkWith(shared, &Checker::stmts, stmts);
}

Verdict checkStmtAtomic(const Stmt* stmt, Vars shared) {
  return checkWith(shared, &Checker::stmt, stmt);
}

Verdict checkExprAtomic(const Expr* expr, Vars shared) {
  return checkWith(shared, &Checker::expr, expr);
}

// Moves the messages instead of copying them. When both have text, a's lines come first, then b's.
Verdict combCheck(Verdict a, Verdict b) {
  Verdict r;
  r.flag = a.flag && b.flag;
  if (a.message.empty()) {
    r.message = std::move(b.message);
  } else if (b.message.empty()) {
    r.message = std::move(a.message);
  } else {
    r.message = std::move(a.message);
    r.message += '\n';
    r.message += b.message;
  }
  return r;
}

std::int64_t getNbReadWriteShrdVar_expr(const Expr* expr, Vars shared) { return Checker(shared).count(expr); }

std::int64_t getNbReadWriteShrdVar_exprs(Exprs exprs, Vars shared) { return Checker(shared).countAll(exprs); }

// Uses isDeclIn, a linear scan of the declarations, instead of building a Checker and its set.
std::int64_t getNbReadWriteShrdVar_varname(std::string_view name, Vars shared) { return isDeclIn(name, shared) ? 1 : 0; }

bool isDeclIn(std::string_view name, Vars decls) {
  for (const Var* v : decls) {
    if (varName(v) == name) return true;
  }
  return false;
}

std::string showExp(const Expr* expr) {
  std::string out;
  Checker::showInto(out, expr);
  return out;
}

std::string showExps(Exprs exprs) {
  std::string out;
  Checker::showAllInto(out, exprs);
  return out;
}

std::string showBinOp(Binop op) { return std::string(binOpText(op)); }

// Not is the only case, so every listed operator maps to "!".
std::string showUnOp(Unop op) {
  switch (op) {
    case Unop::Not: return "!";
  }
  return "";
}

}  // namespace quorvel
