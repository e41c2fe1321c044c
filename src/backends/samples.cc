/*
 * Builds small fixed values of the program model. Each public function builds its node tree inside
 * a lambda handed to permanent and keeps the result in a function-local static, so the tree is
 * built on the first call and later calls return the same pointer. Larger samples reuse smaller
 * ones: e() appears twice in f() and once in w(), and pr3() is a block of pr2(). The anonymous
 * helpers shorten expression building and wrap statement lists into one-procedure programs and
 * two-thread programs.
 */
#include "backends/samples.h"

#include <string>
#include <utility>
#include <vector>

namespace quorvel::samples {

namespace {

const Expr* var(std::string_view name) { return VarName(name); }
const Expr* bin(Binop op, const Expr* l, const Expr* r) { return Binary(op, l, r); }

// z := (z + 1)
const Stmt* incZ() { return Assign("z", bin(Binop::Add, var("z"), IntVal(1))); }
// assert((z < 2))
const Stmt* zBelowTwo() { return Assert(bin(Binop::Le, var("z"), IntVal(2))); }

// Wraps body as a program holding one procedure, a void main without parameters or locals.
const Program* block(std::string_view name, Stmts body) {
  return Prog(name, "main", {}, mkList<Proc>({mkProc("void", "main", {}, {}, body)}));
}

// Puts the two bodies into blocks named thread1 and thread2, which share the globals x, y and z,
// each defined as 0.
const ConcProgram* twoThreads(Stmts body1, Stmts body2) {
  return CProg("thread1", mkList<Var>({IntDef("x", 0), IntDef("y", 0), IntDef("z", 0)}),
               mkList<Program>({block("thread1", body1), block("thread2", body2)}));
}

}  // namespace

const Stmt* a() {
  static const Stmt* v = permanent([] { return Assign("x", IntVal(5)); });
  return v;
}

const Stmt* i() {
  static const Stmt* v =
      permanent([] { return If(bin(Binop::Eq, var("r1"), IntVal(0)), mkList<Stmt>({incZ()}), noElse()); });
  return v;
}

const Expr* e() {
  static const Expr* v = permanent([] {
    return bin(Binop::And, bin(Binop::Add, var("a"), var("b")),
               bin(Binop::Or, var("c"), bin(Binop::Le, var("d"), var("e"))));
  });
  return v;
}

const Expr* f() {
  static const Expr* v = permanent([] { return Call("func", mkList<Expr>({e(), e()})); });
  return v;
}

const Stmt* w() {
  static const Stmt* v = permanent([] { return While(e(), mkList<Stmt>({i()})); });
  return v;
}

const Proc* p() {
  static const Proc* v = permanent([] {
    return mkProc("void", "inc", mkList<Var>({IntDecl("x"), IntDecl("y")}), mkList<Var>({IntDecl("r1"), IntDecl("r2")}),
                  mkList<Stmt>({a(), i(), a(), i(), a()}));
  });
  return v;
}

const ConcProgram* pr1() {
  static const ConcProgram* v = permanent([] {
    return twoThreads(
        mkList<Stmt>({Assign("x", e()), Assign("x", IntVal(1)), Assign("r1", var("y")),
                      If(NonDet(), mkList<Stmt>({incZ(), Assign("b", NonDet())}), noElse()), zBelowTwo()}),
        mkList<Stmt>({Assign("y", IntVal(1)), Assign("r2", var("x")), If(NonDet(), mkList<Stmt>({incZ()}), noElse()),
                      zBelowTwo()}));
  });
  return v;
}

const ConcProgram* pr2() {
  static const ConcProgram* v = permanent([] {
    return twoThreads(
        mkList<Stmt>(
            {Assign("x", IntVal(1)), Assign("r1", var("y")),
             If(bin(Binop::And, bin(Binop::Eq, var("r1"), IntVal(0)), NonDet()), mkList<Stmt>({incZ()}), noElse()),
             zBelowTwo()}),
        mkList<Stmt>({Assign("y", IntVal(1)), Assign("r2", var("x")),
                      If(bin(Binop::Eq, var("r2"), IntVal(0)), mkList<Stmt>({incZ()}), noElse()), zBelowTwo()}));
  });
  return v;
}

const Program* pr3() {
  // Returns the very node held as pr2's first block, which builds pr2 first if it has not been
  // built yet.
  static const Program* v = permanent([] { return pr2()->programs[0]; });
  return v;
}

const Proc* repeatedBlocks(bool shared) {
  // Builds twenty assignments, s0 := t0 through s19 := t19, naming each by joining a letter with
  // the counter's digits.
  auto body = [] {
    std::vector<const Stmt*> items;
    for (int k = 0; k < 20; ++k) {
      std::string digits = std::to_string(k);
      items.push_back(Assign(internConcat({"s", digits}), var(internConcat({"t", digits}))));
    }
    return mkList<Stmt>(items);
  };
  // Above the statement: a draw for the first block, none for the second,
  // whose then list is the first one's.
  auto fresh = [&] {
    // One body list serves as the then list of both ifs in the pair, so the two ifs share it even
    // when shared is false.
    Stmts then = body();
    return std::pair{If(bin(Binop::And, var("c"), NonDet()), then, mkList<Stmt>({incZ()})),
                     If(var("c"), then, noElse())};
  };
  // Built even when shared is false. With shared, every drawn() and plain() below returns this
  // pair's nodes. Otherwise each call builds a new pair and keeps one half.
  auto once = fresh();
  auto blocks = [&] { return shared ? once : fresh(); };
  auto drawn = [&] { return blocks().first; };
  auto plain = [&] { return blocks().second; };
  // nested and loop are each built once and placed twice in the body, so those two nodes repeat
  // whatever shared says. loop also holds nested, which puts the blocks at a deeper indentation.
  const Stmt* nested =
      If(var("d"), mkList<Stmt>({drawn(), plain(), Atomic(mkList<Stmt>({plain(), drawn()}))}), mkList<Stmt>({plain()}));
  const Stmt* loop = While(NonDet(), mkList<Stmt>({drawn(), nested, plain()}));
  return mkProc("void", "blocks", {}, {},
                mkList<Stmt>({drawn(), plain(), nested, drawn(), loop, plain(), nested, loop, drawn()}));
}

}  // namespace quorvel::samples
