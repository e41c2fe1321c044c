// Scaling of the sequentialization: a chain of procedures each calling the
// next twice (the analysis must not re-examine callees), deeply nested loops
// in an entry body (redirected jumps must not be re-walked per level), and a
// long flat body. Prints one line per size; the times should grow linearly
// (for very large inputs the time goes mostly into fresh memory pages).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/large_stack.h"
#include "model/repr.h"
#include "seq/seq.h"

using namespace quorvel;

namespace {

const ConcProgram* single(std::vector<const Proc*> procs, Vars shared) {
  const Program* block = Prog("t", procs.front()->name, {}, mkList<Proc>(procs));
  return CProg("t", shared, mkList<Program>({block}));
}

const ConcProgram* callChain(int n) {
  std::vector<const Proc*> procs = {mkProc("void", "main", {}, {}, mkList<Stmt>({Exp(Call("f1", {}))}))};
  for (int i = 1; i <= n; ++i) {
    std::vector<const Stmt*> body;
    if (i < n) {
      std::string_view next = intern("f" + std::to_string(i + 1));
      body = {Exp(Call(next, {})), Exp(Call(next, {}))};
    } else {
      body = {Assign("a", IntVal(1))};
    }
    procs.push_back(mkProc("void", intern("f" + std::to_string(i)), {}, {}, mkList<Stmt>(body)));
  }
  return single(procs, mkList<Var>({IntDef("x", 0)}));
}

const ConcProgram* nestedLoops(int depth) {
  Stmts body = mkList<Stmt>({Assign("x", Call("f", {}))});
  for (int i = 0; i < depth; ++i) body = mkList<Stmt>({While(VarName("c"), body), Assign("y", IntVal(i))});
  std::vector<const Proc*> procs = {mkProc("void", "main", {}, {}, body),
                                    mkProc("int", "f", {}, {}, mkList<Stmt>({Ret(VarName("x"))}))};
  return single(procs, mkList<Var>({IntDef("x", 0)}));
}

const ConcProgram* flat(int n) {
  std::vector<const Stmt*> body;
  for (int i = 0; i < n; ++i) body.push_back(Assign("x", Binary(Binop::Add, VarName("x"), IntVal(i))));
  std::vector<const Proc*> procs = {mkProc("void", "main", {}, {}, mkList<Stmt>(body)),
                                    mkProc("void", "g", {}, {}, mkList<Stmt>(body))};
  return single(procs, mkList<Var>({IntDef("x", 0)}));
}

template <class Make>
void row(const char* what, int size, Make&& make) {
  const ConcProgram* input = make(size);
  auto start = std::chrono::steady_clock::now();
  const Program* out = concToSeq3(2, input);
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-13s %8d  %9.2f ms  %zu procedures\n", what, size, ms, out->procs.size());
}

}  // namespace

// With no arguments prints the whole table; "seq_bench chain|loops|flat N"
// runs one size on its own, free of the memory the other rows leave behind.
int main(int argc, char** argv) {
  runOnLargeStack([argc, argv] {
    if (argc > 2) {
      std::string kind = argv[1];
      int n = std::atoi(argv[2]);
      if (kind == "chain") row("call chain", n, callChain);
      if (kind == "loops") row("nested loops", n, nestedLoops);
      if (kind == "flat") row("flat body", n, flat);
      return;
    }
    std::printf("%-13s %8s  %12s\n", "input", "size", "time");
    for (int n : {100, 1000, 10000}) row("call chain", n, callChain);
    for (int n : {1000, 10000, 50000}) row("nested loops", n, nestedLoops);
    for (int n : {10000, 100000, 250000}) row("flat body", n, flat);
  });
  return 0;
}
