#include "seq/steps.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/rewrite.h"
#include "seq/build.h"
#include "seq/calls.h"
#include "seq/retpc.h"

namespace quorvel {

namespace {

// The redirections below take `to`: the literal that a jump to a value goes
// to instead, or nullptr where the jump stays.

template <class To>
Stmts redirectStmts(Stmts list, std::string_view pc, const To& to);

template <class To>
const Stmt* redirectStmt(const Stmt* s, std::string_view pc, const To& to) {
  switch (s->kind) {
    case Stmt::Kind::Assign:
      if (s->text == pc && s->expr->kind == Expr::Kind::IntVal) {
        const Expr* target = to(*s->expr->intVal);
        return target == nullptr ? s : Assign(s->text, target);
      }
      if (exprHasCall(s->expr)) {
        const Expr* v = redirectReturnPc(to, s->expr);
        return v == s->expr ? s : Assign(s->text, v);
      }
      return s;
    case Stmt::Kind::Exp:
      if (s->expr->kind == Expr::Kind::Call) {
        const Expr* v = redirectReturnPc(to, s->expr);
        return v == s->expr ? s : Exp(v);
      }
      return s;
    case Stmt::Kind::If:
    case Stmt::Kind::While:
      return rebuildStmt(
          s, [](const Expr* e) { return e; }, [&](Stmts l) { return redirectStmts(l, pc, to); });
    default:
      return s;
  }
}

template <class To>
Stmts redirectStmts(Stmts list, std::string_view pc, const To& to) {
  return mapList<Stmt>(list, [&](const Stmt* s) { return redirectStmt(s, pc, to); });
}

// Builds the steps of one thread in their final order.
//
// Redirecting the ends of loop bodies and then-lists after the fact would
// walk every nested step once per enclosing construct, quadratic in the
// nesting depth. Instead the redirections in force are kept as one map from
// a value to where a jump to it finally goes, updated on entering and
// restored on leaving a redirected list, and applied once as a step is made.
class StepBuilder {
 public:
  StepBuilder(const ProgFacts& facts, std::int64_t t) : facts_(facts), t_(t), pc_(mkPc(t)), pcVar_(VarName(pc_)) {}

  mpz_class list(Stmts stmts, mpz_class p, std::vector<const Stmt*>& out) {
    for (const Stmt* s : stmts) p = stmt(s, p, out);
    return p;
  }

  mpz_class stmt(const Stmt* s, const mpz_class& p, std::vector<const Stmt*>& out) {
    mpz_class next = p + 1;
    if (isCallStmt(s)) {
      out.push_back(callStep(facts_, s, p, finalValue(next), t_));
      return next;
    }
    switch (s->kind) {
      case Stmt::Kind::Atomic:
        out.push_back(plainStep(p, userStmts(s->body), next));
        return next;
      case Stmt::Kind::While: {
        mpz_class e = next + countList(s->body);
        guardSteps(s->expr, p, next, e, out);
        enter(e, p);
        list(s->body, next, out);
        leave();
        return e;
      }
      case Stmt::Kind::If: {
        mpz_class te = next + countList(s->body);
        guardSteps(s->expr, p, next, te, out);
        if (isNoElse(s->elseBody)) {
          list(s->body, next, out);
          return te;
        }
        // The else steps come first; the then list jumps over them.
        mpz_class fe = list(s->elseBody, te, out);
        enter(te, fe);
        list(s->body, next, out);
        leave();
        return fe;
      }
      default:
        out.push_back(plainStep(p, userStmts(mkList<Stmt>({s})), next));
        return next;
    }
  }

 private:
  mpz_class finalValue(const mpz_class& v) const {
    auto it = redirect_.find(v);
    return it == redirect_.end() ? v : it->second;
  }

  // Inside the list now entered, a jump to `from` goes to `to`, and from
  // there on wherever the enclosing lists send it.
  void enter(const mpz_class& from, const mpz_class& to) {
    auto it = redirect_.find(from);
    if (it == redirect_.end())
      undo_.push_back({from, std::nullopt});
    else
      undo_.push_back({from, it->second});
    redirect_[from] = finalValue(to);
  }

  void leave() {
    auto [key, prior] = undo_.back();
    undo_.pop_back();
    if (prior)
      redirect_[key] = *prior;
    else
      redirect_.erase(key);
  }

  // The user's statements go into a step as they are, except for jumps that
  // the enclosing redirections catch.
  Stmts userStmts(Stmts stmts) {
    if (redirect_.empty()) return stmts;
    return redirectStmts(stmts, pc_, [this](const mpz_class& v) -> const Expr* {
      auto it = redirect_.find(v);
      return it == redirect_.end() ? nullptr : literal(it->second);
    });
  }

  const Stmt* plainStep(const mpz_class& p, Stmts body, const mpz_class& next) {
    std::vector<const Stmt*> then(body.begin(), body.end());
    then.push_back(jump(next));
    then.push_back(progressStep());
    return If(guard(p), mkList<Stmt>(then), noElse());
  }

  // The steps that test the condition of an if or while at value p and go
  // on at onTrue or onFalse. A condition that draws is tested inside one
  // step: printed beside the step guard's ? it would read the guard's draw,
  // and the false branch could never be taken.
  void guardSteps(const Expr* cond, const mpz_class& p, const mpz_class& onTrue, const mpz_class& onFalse,
                  std::vector<const Stmt*>& out) {
    if (hasBoolDraw(cond)) {
      const Stmt* branch = If(cond, mkList<Stmt>({jump(onTrue)}), mkList<Stmt>({jump(onFalse)}));
      out.push_back(If(guard(p), mkList<Stmt>({branch, progressStep()}), noElse()));
      return;
    }
    out.push_back(guardStep(cond, p, onTrue));
    out.push_back(guardStep(Unary(Unop::Not, cond), p, onFalse));
  }

  const Stmt* guardStep(const Expr* cond, const mpz_class& p, const mpz_class& to) {
    return If(conj(cond, guard(p)), mkList<Stmt>({jump(to), progressStep()}), noElse());
  }

  // One node per value: the two steps of an if or while test one guard,
  // and jumps go to the same values. The values of a thread run from the
  // first one given up by one per statement.
  struct Made {
    const Expr* literal = nullptr;
    const Expr* guard = nullptr;
    const Stmt* jump = nullptr;
  };
  Made* made(const mpz_class& v) {
    if (!v.fits_slong_p()) return nullptr;
    const long x = v.get_si();
    if (made_.empty()) first_ = x;
    if (x < first_ || static_cast<unsigned long>(x - first_) > kMaxMade) return nullptr;
    const auto i = static_cast<std::size_t>(x - first_);
    if (i >= made_.size()) made_.resize(i + 1);
    return &made_[i];
  }
  static constexpr unsigned long kMaxMade = 1ul << 24;

  const Expr* literal(const mpz_class& v) {
    Made* m = made(v);
    if (m == nullptr) return IntVal(v);
    if (m->literal == nullptr) m->literal = IntVal(v);
    return m->literal;
  }

  const Stmt* jump(const mpz_class& to) {
    const mpz_class v = finalValue(to);
    Made* m = made(v);
    if (m == nullptr) return Assign(pc_, IntVal(v));
    if (m->jump == nullptr) m->jump = Assign(pc_, literal(v));
    return m->jump;
  }

  const Expr* guard(const mpz_class& p) {
    Made* m = made(p);
    if (m == nullptr) return stepGuard(pcVar_, p);
    if (m->guard == nullptr) m->guard = conj(eq(pcVar_, literal(p)), NonDet());
    return m->guard;
  }

  // How many values the statement takes, the nested ones included.
  std::int64_t count(const Stmt* s) {
    if (s->kind != Stmt::Kind::While && s->kind != Stmt::Kind::If) return 1;
    auto it = counts_.find(s);
    if (it != counts_.end()) return it->second;
    std::int64_t n = 1 + countList(s->body);
    if (s->kind == Stmt::Kind::If && !isNoElse(s->elseBody)) n += countList(s->elseBody);
    counts_.emplace(s, n);
    return n;
  }

  std::int64_t countList(Stmts stmts) {
    std::int64_t n = 0;
    for (const Stmt* s : stmts) n += count(s);
    return n;
  }

  const ProgFacts& facts_;
  std::int64_t t_;
  std::string_view pc_;
  const Expr* pcVar_;
  std::map<mpz_class, mpz_class> redirect_;
  std::vector<std::pair<mpz_class, std::optional<mpz_class>>> undo_;
  std::unordered_map<const Stmt*, std::int64_t> counts_;
  std::vector<Made> made_;  // by value, from first_ on
  long first_ = 0;
};

}  // namespace

std::pair<Stmts, mpz_class> transformStmtsAcc(const ProgFacts& facts, Stmts acc, const mpz_class& p, std::int64_t t,
                                              Stmts stmts) {
  std::vector<const Stmt*> out(acc.rbegin(), acc.rend());
  StepBuilder builder(facts, t);
  mpz_class end = builder.list(stmts, p, out);
  return {mkList<Stmt>(out), end};
}

std::pair<Stmts, mpz_class> transformStmt(const ProgFacts& facts, const Stmt* s, const mpz_class& p, std::int64_t t) {
  std::vector<const Stmt*> out;
  StepBuilder builder(facts, t);
  mpz_class next = builder.stmt(s, p, out);
  std::reverse(out.begin(), out.end());
  return {mkList<Stmt>(out), next};
}

namespace {

auto single(const mpz_class& from, const mpz_class& to) {
  return [&from, &to](const mpz_class& v) -> const Expr* { return v == from ? IntVal(to) : nullptr; };
}

}  // namespace

Stmts shuntPcInStmts(Stmts stmts, const mpz_class& oldValue, const mpz_class& newValue, std::int64_t t) {
  return redirectStmts(stmts, mkPc(t), single(oldValue, newValue));
}

const Stmt* shuntPcInStmt(const Stmt* s, const mpz_class& oldValue, const mpz_class& newValue, std::int64_t t) {
  return redirectStmt(s, mkPc(t), single(oldValue, newValue));
}

}  // namespace quorvel
