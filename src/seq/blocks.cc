/*
 * Generates the blocks that let a call be switched out and later replayed: a context-switch block
 * at each switch point, a save block before a call and a catch block after it. They share the
 * per-thread counters phase_t and phase_p_t, the flag ret and numbered copies v_t_j of variables.
 * At phase q the save block stores copy 2q and resets to copy 0, the switch block stores copy
 * 2q+1, and the catch block reloads the copy stored at the switch.
 */
#include "seq/blocks.h"

#include <vector>

#include "seq/build.h"

namespace quorvel {

// Switch-out fires only when the thread is caught up (phase_p equals phase) and phase is at most
// k. From phase 0 it stores shared copy 1, sets phase to 1 and sets ret, so the ret guards skip
// the rest of the call.
Stmts buildCsBlock(std::int64_t t, std::int64_t k, const Names& shared) {
  const Expr* phase = VarName(mkPhase(t));
  const Expr* phaseP = VarName(mkPhasePrime(t));

  std::vector<const Stmt*> sw;
  for (std::int64_t q = 0; q < k; ++q)
    sw.push_back(If(eq(phase, IntVal(q)), saveShared(t, 2 * q + 1, shared), noElse()));
  sw.push_back(Assign(mkPhase(t), Binary(Binop::Add, phase, IntVal(1))));
  sw.push_back(Assign(kRet, BoolVal(true)));
  const Stmt* switchOut = If(conj(eq(phaseP, phase), Binary(Binop::Le, phase, IntVal(k))), mkList<Stmt>(sw), noElse());

  std::vector<const Stmt*> catchUp;
  // q runs from k down to 1 so that one pass advances phase_p by at most one: after phase_p := q,
  // the test for q - 1 needs phase_p == q - 2. Switch q is reached when the shared values equal
  // copy 2q-1, and then copy 2q, the values other threads produced, is loaded.
  for (std::int64_t q = k; q >= 1; --q) {
    std::vector<const Stmt*> load;
    load.push_back(Assign(mkPhasePrime(t), IntVal(q)));
    for (std::string_view v : shared) load.push_back(Assign(v, VarName(mkSh(v, t, 2 * q))));
    catchUp.push_back(
        If(conj(eq(phaseP, IntVal(q - 1)), compShared(t, 2 * q - 1, shared)), mkList<Stmt>(load), noElse()));
  }
  // ret is tested again because the switch-out branch just above may have set it in this same
  // pass.
  const Stmt* catchBranch = If(conj(Binary(Binop::Le, phaseP, phase), notRet()), mkList<Stmt>(catchUp), noElse());

  return mkList<Stmt>({CommentStmt("Begin CS-block"),
                       If(conj(notRet(), NonDet()), mkList<Stmt>({switchOut, catchBranch}), noElse()),
                       CommentStmt("End CS-block")});
}

const Expr* compEq(std::string_view v, std::int64_t t, std::int64_t j) {
  return eq(VarName(v), VarName(mkSh(v, t, j)));
}

const Expr* compShared(std::int64_t t, std::int64_t j, const Names& names) {
  const auto& vs = names.list();
  if (vs.empty()) return BoolVal(true);
  // The first variable's comparison comes last, innermost.
  const Expr* acc = compEq(vs[0], t, j);
  // For x, y, z this builds (y == y_t_j) && ((z == z_t_j) && (x == x_t_j)). The loop ends at i = 0
  // because vs[0] is already in acc.
  for (std::size_t i = vs.size() - 1; i >= 1; --i) acc = conj(compEq(vs[i], t, j), acc);
  return acc;
}

const Expr* compTwoShared(std::int64_t t, std::int64_t j, std::string_view v, const Expr* e) {
  return conj(compEq(v, t, j), e);
}

Stmts buildFunctionBlock(std::int64_t t, std::int64_t k, const Names& shared, const Names& own) {
  const Expr* phase = VarName(mkPhase(t));
  std::vector<const Stmt*> out;
  out.push_back(CommentStmt("Function call: save copy of shared variables"));
  std::vector<const Stmt*> first;
  append(first, saveShared(t, 0, shared));
  append(first, saveShared(t, 0, own));
  out.push_back(If(eq(phase, IntVal(0)), mkList<Stmt>(first), noElse()));
  // Copy 2q keeps the values the replay adopts once caught up. The reset to copy 0 restarts the
  // call from the first attempt's values. Own variables are saved only at phase 0.
  for (std::int64_t q = 1; q <= k; ++q) {
    std::vector<const Stmt*> body;
    append(body, saveShared(t, 2 * q, shared));
    append(body, setSharedZero(t, shared));
    out.push_back(If(eq(phase, IntVal(q)), mkList<Stmt>(body), noElse()));
  }
  return mkList<Stmt>(out);
}

Stmts saveShared(std::int64_t t, std::int64_t j, const Names& names) {
  std::vector<const Stmt*> out;
  out.reserve(names.size());
  for (std::string_view v : names) out.push_back(Assign(mkSh(v, t, j), VarName(v)));
  return mkList<Stmt>(out);
}

Stmts setSharedZero(std::int64_t t, const Names& names) {
  std::vector<const Stmt*> out;
  out.reserve(names.size());
  for (std::string_view v : names) out.push_back(Assign(v, VarName(mkSh(v, t, 0))));
  return mkList<Stmt>(out);
}

const Stmt* setSharedBlock(std::int64_t t, const Names& names, std::int64_t q) {
  std::vector<const Stmt*> load;
  load.reserve(names.size());
  // After a switch-out the phase is one past the phase the switch used, so at phase q the switch
  // stored copy 2(q-1)+1 = 2q-1.
  for (std::string_view v : names) load.push_back(Assign(v, VarName(mkSh(v, t, 2 * q - 1))));
  return If(eq(VarName(mkPhase(t)), IntVal(q)), mkList<Stmt>(load), noElse());
}

Stmts mainCatchBlock(std::int64_t k, std::int64_t t, const Names& own, const Names& shared) {
  const Expr* phase = VarName(mkPhase(t));
  // Neither branch fires when phase exceeds k. The first branch handles a finished call and puts
  // both phases back to 0. The second handles a switched-out call and clears ret so that the
  // caller goes on.
  const Expr* within = Binary(Binop::Leq, phase, IntVal(k));
  std::vector<const Stmt*> undo = {Assign(kRet, BoolVal(false)), Assign(mkPhasePrime(t), IntVal(0))};
  append(undo, setSharedZero(t, own));
  // Since the switch only the abandoned run has assigned shared variables,
  // so the values at the switch are the ones the other threads may see.
  if (!shared.empty())
    for (std::int64_t q = 1; q <= k; ++q) undo.push_back(setSharedBlock(t, shared, q));
  return mkList<Stmt>(
      {If(conj(within, Unary(Unop::Not, VarName(kRet))),
          mkList<Stmt>({Assign(mkPhasePrime(t), IntVal(0)), Assign(mkPhase(t), IntVal(0))}), noElse()),
       If(conj(within, VarName(kRet)), mkList<Stmt>(undo), noElse())});
}

}  // namespace quorvel
