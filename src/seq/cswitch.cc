#include "seq/cswitch.h"

#include <vector>

#include "seq/build.h"

namespace quorvel {

namespace {

const Stmt* returnRetval() {
  static const Stmt* s = permanent([] { return Ret(VarName(kRetval)); });
  return s;
}

// A switch-out inside the call leaves its value meaningless, so a test of it
// must pass.
const Stmt* passOnSwitch(const Stmt* s) {
  if (!exprHasCall(s->expr)) return s;
  const Expr* e = Binary(Binop::Or, s->expr, retVar());
  return s->kind == Stmt::Kind::Assume ? Assume(e) : Assert(e);
}

class Walk {
 public:
  Walk(std::int64_t t, const ProgFacts& facts, const Callees& callees, const Names& names)
      : t_(t), facts_(facts), callees_(callees), names_(names) {}

  Stmts list(bool flag, Stmts stmts) {
    std::vector<const Stmt*> out;
    if (facts_.budget().noSwitching())
      walkK0(stmts, out);
    else
      walk(flag, stmts, out);
    return mkList<Stmt>(out);
  }

  // Whether some return of the walked lists passes its value through retval.
  bool usesRetval() const { return usesRetval_; }

  Stmts endBlock() const { return facts_.endBlock(t_); }

 private:
  void walk(bool flag, Stmts stmts, std::vector<const Stmt*>& out) {
    for (const Stmt* s : stmts) {
      switch (s->kind) {
        case Stmt::Kind::Ret:
          append(out, facts_.csBlock(t_));
          if (!exprHasCall(s->expr)) {
            append(out, endBlock());
            out.push_back(s);
            return;
          }
          // The calls may switch out, so they run before the end block moves
          // the program counter, and only while no switch-out has happened.
          usesRetval_ = true;
          out.push_back(ifNotRet(Assign(kRetval, withRetPcZero(s->expr))));
          append(out, endBlock());
          out.push_back(returnRetval());
          return;
        case Stmt::Kind::If: {
          bool next = test(s->expr, flag, out);
          Stmts th = list(next, s->body);
          Stmts el = isNoElse(s->elseBody) ? s->elseBody : list(next, s->elseBody);
          out.push_back(ifNotRet(If(withRetPcZero(s->expr), th, el)));
          flag = next;
          break;
        }
        case Stmt::Kind::While: {
          bool next = test(s->expr, flag, out);
          Stmts body = list(next, s->body);
          // Once a switch-out has set ret the body does nothing, so the loop
          // must stop on ret as well or it may spin for ever.
          out.push_back(ifNotRet(While(conj(notRet(), withRetPcZero(s->expr)), body)));
          flag = next;
          break;
        }
        case Stmt::Kind::Assume:
        case Stmt::Kind::Assert:
          plain(passOnSwitch(s), flag, out);
          break;
        default:
          plain(s, flag, out);
          break;
      }
    }
  }

  // The switch point before the condition of an if or while, where it may
  // be one; whether a shared access may have happened once it is tested.
  bool test(const Expr* cond, bool flag, std::vector<const Stmt*>& out) {
    bool touches = exprTouchesShared(names_, callees_, cond);
    if (touches && flag) append(out, facts_.csBlock(t_));
    return touches || flag;
  }

  void plain(const Stmt* s, bool& flag, std::vector<const Stmt*>& out) {
    bool touches = stmtTouchesShared(names_, callees_, s);
    if (touches && flag) append(out, facts_.csBlock(t_));
    out.push_back(ifNotRet(withRetPcZero(s)));
    flag = touches || flag;
  }

  void walkK0(Stmts stmts, std::vector<const Stmt*>& out) {
    for (const Stmt* s : stmts) {
      switch (s->kind) {
        case Stmt::Kind::Ret:
          append(out, endBlock());
          out.push_back(withRetPcZero(s));
          return;
        case Stmt::Kind::If: {
          const Expr* c = withRetPcZero(s->expr);
          Stmts th = list(false, s->body);
          Stmts el = isNoElse(s->elseBody) ? s->elseBody : list(false, s->elseBody);
          bool same = c == s->expr && sameList(th, s->body) && sameList(el, s->elseBody);
          out.push_back(same ? s : If(c, th, el));
          break;
        }
        case Stmt::Kind::While: {
          const Expr* c = withRetPcZero(s->expr);
          Stmts body = list(false, s->body);
          out.push_back(c == s->expr && sameList(body, s->body) ? s : While(c, body));
          break;
        }
        default:
          out.push_back(withRetPcZero(s));
          break;
      }
    }
  }

  std::int64_t t_;
  const ProgFacts& facts_;
  const Callees& callees_;
  const Names& names_;
  bool usesRetval_ = false;
};

}  // namespace

const Proc* transformNonMainProc(std::int64_t t, const ProgFacts& facts, const Callees& callees, const Names& names,
                                 const Proc* p) {
  Walk walk(t, facts, callees, names);
  // The call step has read shared variables already (its arguments, say), so
  // even the first shared access of a body may be a switch point.
  Stmts body = walk.list(true, p->stmts);
  if (p->stmts.empty() || !isRetStmt(p->stmts.back())) {
    std::vector<const Stmt*> out(body.begin(), body.end());
    append(out, walk.endBlock());
    body = mkList<Stmt>(out);
  }
  Vars locals = p->locals;
  if (walk.usesRetval()) {
    std::vector<const Var*> all(locals.begin(), locals.end());
    all.push_back(p->type == "bool" ? BoolDecl(kRetval) : IntDecl(kRetval));
    locals = mkList<Var>(all);
  }
  return mkProc(p->type, p->name, p->params, locals, body);
}

Stmts transformProcStmts(std::int64_t t, const ProgFacts& facts, const Callees& callees, const Names& names, bool flag,
                         Stmts stmts) {
  return Walk(t, facts, callees, names).list(flag, stmts);
}

const Stmt* ifNotRet(const Stmt* s) { return If(notRet(), mkList<Stmt>({s}), noElse()); }

bool isRetStmt(const Stmt* s) { return s->kind == Stmt::Kind::Ret; }

const Expr* findRetExpr(Stmts stmts) {
  for (const Stmt* s : stmts)
    if (isRetStmt(s)) return s->expr;
  return nullptr;
}

const Expr* returnExpr(const Proc* p) { return findRetExpr(p->stmts); }

}  // namespace quorvel
