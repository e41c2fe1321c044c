#include "seq/cswitch.h"

#include <vector>

#include "seq/analysis.h"
#include "seq/instrument.h"
#include "seq/steps.h"

namespace quorvel {

namespace {

const Expr* ret() {
  static const Expr* e = permanent([] { return VarName("ret"); });
  return e;
}

const Expr* notRet() {
  static const Expr* e = permanent([] { return Unary(Unop::Not, ret()); });
  return e;
}

// The local through which a return whose value makes calls passes it.
constexpr std::string_view kRetval = "retval";

const Stmt* returnRetval() {
  static const Stmt* s = permanent([] { return Ret(VarName(kRetval)); });
  return s;
}

// A switch-out inside the call leaves its value meaningless, so a test of it
// must pass.
const Stmt* passOnSwitch(const Stmt* s) {
  if (!exprHasCall(s->expr)) return s;
  const Expr* e = Binary(Binop::Or, s->expr, ret());
  return s->kind == Stmt::Kind::Assume ? Assume(e) : Assert(e);
}

const Expr* eq(const Expr* a, const Expr* b) { return Binary(Binop::Eq, a, b); }
const Expr* conj(const Expr* a, const Expr* b) { return Binary(Binop::And, a, b); }

void append(std::vector<const Stmt*>& out, Stmts list) { out.insert(out.end(), list.begin(), list.end()); }

bool sameList(Stmts a, Stmts b) { return a.data() == b.data() && a.size() == b.size(); }

class Walk {
 public:
  Walk(std::int64_t t, const ProgInfo& info, const Names& names) : t_(t), info_(info), names_(names) {}

  Stmts list(bool flag, Stmts stmts) {
    std::vector<const Stmt*> out;
    if (info_.k() == 0)
      walkK0(stmts, out);
    else
      walk(flag, stmts, out);
    return mkList<Stmt>(out);
  }

  // Whether some return of the walked lists passes its value through retval.
  bool usesRetval() const { return usesRetval_; }

  // The thread's end block for the budget, built once and shared.
  Stmts endBlock() {
    if (info_.k() == 0)
      return info_.threadBlock(ProgInfo::Block::EndOfFunctionK0, t_, [&] { return endOfFunctionBlockK0(t_); });
    return info_.threadBlock(ProgInfo::Block::EndOfFunction, t_, [&] { return endOfFunctionBlock(t_); });
  }

 private:
  void walk(bool flag, Stmts stmts, std::vector<const Stmt*>& out) {
    for (const Stmt* s : stmts) {
      switch (s->kind) {
        case Stmt::Kind::Ret:
          append(out, csBlock(t_, info_));
          if (!exprHasCall(s->expr)) {
            append(out, endBlock());
            out.push_back(s);
            return;
          }
          // The calls may switch out, so they run before the end block moves
          // the program counter, and only while no switch-out has happened.
          usesRetval_ = true;
          out.push_back(ifNotRet(Assign(kRetval, s->expr)));
          append(out, endBlock());
          out.push_back(returnRetval());
          return;
        case Stmt::Kind::If: {
          bool touches = exprTouchesShared(names_, info_, s->expr);
          bool next = touches || flag;
          if (touches && flag) append(out, csBlock(t_, info_));
          Stmts th = list(next, s->body);
          Stmts el = isNoElse(s->elseBody) ? s->elseBody : list(next, s->elseBody);
          out.push_back(ifNotRet(If(s->expr, th, el)));
          flag = next;
          break;
        }
        case Stmt::Kind::While: {
          bool touches = exprTouchesShared(names_, info_, s->expr);
          bool next = touches || flag;
          if (touches && flag) append(out, csBlock(t_, info_));
          Stmts body = list(next, s->body);
          // Once a switch-out has set ret the body does nothing, so the loop
          // must stop on ret as well or it may spin for ever.
          out.push_back(ifNotRet(While(conj(notRet(), s->expr), body)));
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

  void plain(const Stmt* s, bool& flag, std::vector<const Stmt*>& out) {
    bool touches = stmtTouchesShared(names_, info_, s);
    if (touches && flag) append(out, csBlock(t_, info_));
    out.push_back(ifNotRet(s));
    flag = touches || flag;
  }

  void walkK0(Stmts stmts, std::vector<const Stmt*>& out) {
    for (const Stmt* s : stmts) {
      switch (s->kind) {
        case Stmt::Kind::Ret:
          append(out, endBlock());
          out.push_back(s);
          return;
        case Stmt::Kind::If: {
          Stmts th = list(false, s->body);
          Stmts el = isNoElse(s->elseBody) ? s->elseBody : list(false, s->elseBody);
          out.push_back(sameList(th, s->body) && sameList(el, s->elseBody) ? s : If(s->expr, th, el));
          break;
        }
        case Stmt::Kind::While: {
          Stmts body = list(false, s->body);
          out.push_back(sameList(body, s->body) ? s : While(s->expr, body));
          break;
        }
        default:
          out.push_back(s);
          break;
      }
    }
  }

  std::int64_t t_;
  const ProgInfo& info_;
  const Names& names_;
  bool usesRetval_ = false;
};

Stmts stmtsWithRetPc(const Expr* lit, Stmts list);

const Expr* withRetPc(const Expr* lit, const Expr* e) {
  switch (e->kind) {
    case Expr::Kind::Unary: {
      const Expr* a = withRetPc(lit, e->left);
      return a == e->left ? e : Unary(e->unop, a);
    }
    case Expr::Kind::Binary: {
      const Expr* l = withRetPc(lit, e->left);
      const Expr* r = withRetPc(lit, e->right);
      return l == e->left && r == e->right ? e : Binary(e->binop, l, r);
    }
    case Expr::Kind::Call: {
      std::vector<const Expr*> args;
      args.reserve(e->args.size() + 1);
      for (const Expr* a : e->args) args.push_back(withRetPc(lit, a));
      args.push_back(lit);
      return Call(e->name, mkList<Expr>(args));
    }
    default:
      return e;
  }
}

const Stmt* stmtWithRetPc(const Expr* lit, const Stmt* s) {
  using K = Stmt::Kind;
  switch (s->kind) {
    case K::Assign: {
      const Expr* v = withRetPc(lit, s->expr);
      return v == s->expr ? s : Assign(s->text, v);
    }
    case K::If: {
      const Expr* c = withRetPc(lit, s->expr);
      Stmts th = stmtsWithRetPc(lit, s->body);
      Stmts el = stmtsWithRetPc(lit, s->elseBody);
      return c == s->expr && sameList(th, s->body) && sameList(el, s->elseBody) ? s : If(c, th, el);
    }
    case K::While: {
      const Expr* c = withRetPc(lit, s->expr);
      Stmts b = stmtsWithRetPc(lit, s->body);
      return c == s->expr && sameList(b, s->body) ? s : While(c, b);
    }
    case K::Ret:
    case K::Assume:
    case K::Assert:
    case K::Exp: {
      const Expr* e = withRetPc(lit, s->expr);
      if (e == s->expr) return s;
      return s->kind == K::Ret ? Ret(e) : s->kind == K::Assume ? Assume(e) : s->kind == K::Assert ? Assert(e) : Exp(e);
    }
    case K::Atomic: {
      Stmts b = stmtsWithRetPc(lit, s->body);
      return sameList(b, s->body) ? s : Atomic(b);
    }
    default:
      return s;
  }
}

Stmts stmtsWithRetPc(const Expr* lit, Stmts list) {
  std::vector<const Stmt*> out;
  out.reserve(list.size());
  bool changed = false;
  for (const Stmt* s : list) {
    const Stmt* r = stmtWithRetPc(lit, s);
    changed |= r != s;
    out.push_back(r);
  }
  return changed ? mkList<Stmt>(out) : list;
}

}  // namespace

const Proc* transformNonMainProc(std::int64_t t, const ProgInfo& info, const Names& names, const Proc* p) {
  Walk walk(t, info, names);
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

Stmts transformProcStmts(std::int64_t t, const ProgInfo& info, const Names& names, bool flag, Stmts stmts) {
  return Walk(t, info, names).list(flag, stmts);
}

Stmts csBlock(std::int64_t t, const ProgInfo& info) {
  return info.threadBlock(ProgInfo::Block::CsBlock, t, [&] {
    const std::int64_t k = info.k();
    const Names& shared = info.sharedVars();
    const Expr* phase = VarName(mkPhase(t));
    const Expr* phaseP = VarName(mkPhasePrime(t));

    std::vector<const Stmt*> sw;
    for (std::int64_t q = 0; q < k; ++q) {
      std::vector<const Stmt*> save;
      for (std::string_view v : shared) save.push_back(Assign(mkSh(v, t, 2 * q + 1), VarName(v)));
      sw.push_back(If(eq(phase, IntVal(q)), mkList<Stmt>(save), noElse()));
    }
    sw.push_back(Assign(mkPhase(t), Binary(Binop::Add, phase, IntVal(1))));
    sw.push_back(Assign("ret", BoolVal(true)));
    const Stmt* switchOut =
        If(conj(eq(phaseP, phase), Binary(Binop::Le, phase, IntVal(k))), mkList<Stmt>(sw), noElse());

    std::vector<const Stmt*> catchUp;
    for (std::int64_t q = k; q >= 1; --q) {
      std::vector<const Stmt*> load;
      load.push_back(Assign(mkPhasePrime(t), IntVal(q)));
      for (std::string_view v : shared) load.push_back(Assign(v, VarName(mkSh(v, t, 2 * q))));
      catchUp.push_back(
          If(conj(eq(phaseP, IntVal(q - 1)), compShared(t, 2 * q - 1, shared)), mkList<Stmt>(load), noElse()));
    }
    const Stmt* catchBranch =
        If(conj(Binary(Binop::Le, phaseP, phase), notRet()), mkList<Stmt>(catchUp), noElse());

    return mkList<Stmt>({CommentStmt("Begin CS-block"),
                         If(conj(notRet(), NonDet()), mkList<Stmt>({switchOut, catchBranch}), noElse()),
                         CommentStmt("End CS-block")});
  });
}

const Expr* compEq(std::string_view v, std::int64_t t, std::int64_t j) { return eq(VarName(v), VarName(mkSh(v, t, j))); }

const Expr* compShared(std::int64_t t, std::int64_t j, const Names& names) {
  const auto& vs = names.list();
  if (vs.empty()) return BoolVal(true);
  // The first variable's comparison comes last, innermost.
  const Expr* acc = compEq(vs[0], t, j);
  for (std::size_t i = vs.size() - 1; i >= 1; --i) acc = conj(compEq(vs[i], t, j), acc);
  return acc;
}

const Expr* compTwoShared(std::int64_t t, std::int64_t j, std::string_view v, const Expr* e) {
  return conj(compEq(v, t, j), e);
}

const Stmt* ifNotRet(const Stmt* s) { return If(notRet(), mkList<Stmt>({s}), noElse()); }

Stmts endOfFunctionBlock(std::int64_t t) {
  const Stmt* setPc = If(eq(VarName(mkPhasePrime(t)), VarName(mkPhase(t))),
                         mkList<Stmt>({Assign(mkPc(t), VarName("retpc"))}), mkList<Stmt>({Assume(BoolVal(false))}));
  return mkList<Stmt>({HopStmt(), CommentStmt("Update the program counter value."),
                       If(conj(notRet(), Binary(Binop::Ge, VarName("retpc"), IntVal(0))), mkList<Stmt>({setPc}),
                          noElse())});
}

Stmts endOfFunctionBlockK0(std::int64_t t) {
  return mkList<Stmt>({HopStmt(), CommentStmt("Update the program counter value."),
                       If(Binary(Binop::Ge, VarName("retpc"), IntVal(0)),
                          mkList<Stmt>({Assign(mkPc(t), VarName("retpc"))}), noElse())});
}

const Expr* addRetPcExpr(const mpz_class& n, const Expr* e) { return withRetPc(IntVal(n), e); }
const Stmt* addRetPcStmt(const mpz_class& n, const Stmt* s) { return stmtWithRetPc(IntVal(n), s); }
const Proc* addRetPcProc(const mpz_class& n, const Proc* p) {
  Stmts body = stmtsWithRetPc(IntVal(n), p->stmts);
  return sameList(body, p->stmts) ? p : mkProc(p->type, p->name, p->params, p->locals, body);
}

bool isRetStmt(const Stmt* s) { return s->kind == Stmt::Kind::Ret; }

const Expr* findRetExpr(Stmts stmts) {
  for (const Stmt* s : stmts)
    if (isRetStmt(s)) return s->expr;
  return nullptr;
}

const Expr* returnExpr(const Proc* p) { return findRetExpr(p->stmts); }

}  // namespace quorvel
