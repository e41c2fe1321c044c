#include "seq/cswitch.h"

#include <vector>

#include "seq/build.h"
#include "seq/rename.h"

namespace quorvel {

namespace {

const Stmt* returnRetval() {
  static const Stmt* s = permanent([] { return Ret(VarName(kRetval)); });
  return s;
}

// The walk over a body, renaming as it goes. A switch-out inside a call
// leaves the call's value meaningless, so a test of it must pass: such an
// assumption or assertion gets "|| ret".
class Walk {
 public:
  Walk(std::int64_t t, const ProgFacts& facts, const Callees& callees, const Names& names, ProcNames& procNames)
      : facts_(facts),
        cs_(facts.csBlock(t)),
        end_(facts.endBlock(t)),
        rw_(procNames, true, &callees, &names),
        retShared_(names.contains(kRet)) {}

  // The statements rewritten onto `out`; `flag` as for transformProcStmts.
  // run, walk and walkK0 are inlined into list, so that a nesting level of
  // the body costs one frame.
  [[gnu::always_inline]] void run(bool flag, Stmts stmts, ListBuilder& out) {
    if (facts_.budget().noSwitching())
      walkK0(stmts, out);
    else
      walk(flag, stmts, out);
  }

  // Whether some return of the walked lists passes its value through retval.
  bool usesRetval() const { return usesRetval_; }

  Stmts endBlock() const { return end_; }

 private:
  [[gnu::noinline]] Stmts list(bool flag, Stmts stmts) {
    ListBuilder out;
    run(flag, stmts, out);
    return out.make(stmts);
  }

  [[gnu::always_inline]] void walk(bool flag, Stmts stmts, ListBuilder& out) {
    prefetch(stmts);
    for (const Stmt* s : stmts) {
      switch (s->kind) {
        case Stmt::Kind::Ret:
          out.append(cs_);
          if (!exprHasCall(s->expr)) {
            out.append(endBlock());
            out.push(rw_.stmt(s));
            return;
          }
          // The calls may switch out, so they run before the end block moves
          // the program counter, and only while no switch-out has happened.
          usesRetval_ = true;
          out.push(ifNotRet(Assign(kRetval, rw_.expr(s->expr))));
          out.append(endBlock());
          out.push(returnRetval());
          return;
        case Stmt::Kind::If: {
          bool next = flag;
          const Expr* c = test(s->expr, next, out);
          Stmts th = list(next, s->body);
          Stmts el = isNoElse(s->elseBody) ? s->elseBody : list(next, s->elseBody);
          out.push(ifNotRet(If(c, th, el)));
          flag = next;
          break;
        }
        case Stmt::Kind::While: {
          bool next = flag;
          const Expr* c = test(s->expr, next, out);
          Stmts body = list(next, s->body);
          // Once a switch-out has set ret the body does nothing, so the loop
          // must stop on ret as well or it may spin for ever.
          out.push(ifNotRet(While(conj(notRet(), c), body)));
          flag = next;
          break;
        }
        case Stmt::Kind::Assume:
        case Stmt::Kind::Assert: {
          rw_.look();
          const Expr* e = rw_.expr(s->expr);
          bool touches = rw_.touched();
          if (exprHasCall(s->expr)) {
            e = Binary(Binop::Or, e, retVar());
            touches = touches || retShared_;
          }
          const Stmt* st = e == s->expr ? s : s->kind == Stmt::Kind::Assume ? Assume(e) : Assert(e);
          point(touches, flag, out);
          out.push(ifNotRet(st));
          break;
        }
        default: {
          rw_.look();
          const Stmt* st = rw_.stmt(s);
          point(rw_.touched(), flag, out);
          out.push(ifNotRet(st));
          break;
        }
      }
    }
  }

  // A switch point before a statement that touches, once a shared access
  // may have happened; after it one may have.
  void point(bool touches, bool& flag, ListBuilder& out) const {
    if (touches && flag) out.append(cs_);
    flag = touches || flag;
  }

  // The condition of an if or while rewritten, with the switch point before
  // it where it may be one.
  const Expr* test(const Expr* cond, bool& flag, ListBuilder& out) {
    rw_.look();
    const Expr* c = rw_.expr(cond);
    point(rw_.touched(), flag, out);
    return c;
  }

  [[gnu::always_inline]] void walkK0(Stmts stmts, ListBuilder& out) {
    prefetch(stmts);
    for (const Stmt* s : stmts) {
      switch (s->kind) {
        case Stmt::Kind::Ret:
          out.append(endBlock());
          out.push(rw_.stmt(s));
          return;
        case Stmt::Kind::If: {
          const Expr* c = rw_.expr(s->expr);
          Stmts th = list(false, s->body);
          Stmts el = isNoElse(s->elseBody) ? s->elseBody : list(false, s->elseBody);
          bool same = c == s->expr && sameList(th, s->body) && sameList(el, s->elseBody);
          out.push(same ? s : If(c, th, el));
          break;
        }
        case Stmt::Kind::While: {
          const Expr* c = rw_.expr(s->expr);
          Stmts body = list(false, s->body);
          out.push(c == s->expr && sameList(body, s->body) ? s : While(c, body));
          break;
        }
        default:
          out.push(rw_.stmt(s));
          break;
      }
    }
  }

  const ProgFacts& facts_;
  Stmts cs_;   // the thread's context-switch block
  Stmts end_;  // what the thread's procedures do before they return
  ProcRewrite rw_;
  bool retShared_;
  bool usesRetval_ = false;
};

}  // namespace

const Proc* transformNonMainProc(std::int64_t t, const ProgFacts& facts, const Callees& callees, const Names& names,
                                 ProcNames& procNames, const Proc* p) {
  Walk walk(t, facts, callees, names, procNames);
  // The call step has read shared variables already (its arguments, say), so
  // even the first shared access of a body may be a switch point.
  ListBuilder out;
  walk.run(true, p->stmts, out);
  if (p->stmts.empty() || !isRetStmt(p->stmts.back())) out.append(walk.endBlock());
  Stmts body = out.make();
  Vars locals = procNames.locals();
  if (walk.usesRetval()) {
    std::vector<const Var*> all(locals.begin(), locals.end());
    all.push_back(p->type == "bool" ? BoolDecl(kRetval) : IntDecl(kRetval));
    locals = mkList<Var>(all);
  }
  return mkProc(p->type, procNames.name(), procNames.params(), locals, body);
}

const Proc* transformNonMainProc(std::int64_t t, const ProgFacts& facts, const Callees& callees, const Names& names,
                                 const Proc* p) {
  ProcNames same(names, p);
  return transformNonMainProc(t, facts, callees, names, same, p);
}

Stmts transformProcStmts(std::int64_t t, const ProgFacts& facts, const Callees& callees, const Names& names, bool flag,
                         Stmts stmts) {
  ProcNames same(names);
  Walk walk(t, facts, callees, names, same);
  ListBuilder out;
  walk.run(flag, stmts, out);
  return out.make();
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
