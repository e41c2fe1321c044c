#include "seq/rename.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "seq/generators.h"
#include "seq/test_terms.h"

namespace quorvel {
namespace {

using terms::E;
using terms::lines;
using terms::P;
using terms::S;
using terms::V;

// The chain that turns one block into (entry, other procedures).
std::pair<const Proc*, Procs> prepare(const Program* block) {
  return isolateMain(renameProgVars(prependCallProg(block)));
}

TEST(Rename, WorkedExample) {
  const Program* block = Prog("t1", "main", V("int g"),
                              mkList<Proc>({P("void", "main", "", "", "g := f(f(1))"),
                                            P("int", "f", "int a", "int l", "l := (a + g); return l")}));
  auto [entry, others] = prepare(block);
  EXPECT_EQ(lines(entry), lines(P("void", "t1_main", "int retpc", "", "t1_g := t1_f(t1_f(1))")));
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(lines(others[0]),
            lines(P("int", "t1_f", "int f_a, int retpc", "int t1_f_l", "t1_f_l := (f_a + t1_g); return t1_f_l")));
  EXPECT_EQ(renameProgVars(prependCallProg(block))->main, "t1_main");
}

TEST(Rename, NamesByScope) {
  // g is a global of t1, s a shared variable, u declared nowhere.
  struct Case {
    const char* params;
    const char* locals;
    const char* body;
    const char* want;
  } cases[] = {
      {"", "", "g := (g + s)", "t1_g := (t1_g + s)"},
      {"", "int g", "g := 1", "t1_p_g := 1"},
      {"int g", "", "g := 1", "p_g := 1"},
      {"", "", "s := u", "s := u"},
      {"", "", "h(g)", "t1_h(t1_g)"},
      {"", "", "x := f(g(1))", "x := t1_f(t1_g(1))"},
      {"", "", "if (f()) { assume(g()) } else { assert(h()) }", "if (t1_f()) { assume(t1_g()) } else { assert(t1_h()) }"},
      {"", "", "while (f()) { return g() }", "while (t1_f()) { return t1_g() }"},
      {"", "", "atomic { x := f() }", "atomic { x := t1_f() }"},
      {"", "", "if (c) { nop }", "if (c) { nop }"},
      // A callee is never renamed as a variable, even when a variable shares its name.
      {"", "int f", "f := f(f)", "t1_p_f := t1_f(t1_p_f)"},
  };
  for (const auto& c : cases) {
    const Program* block = Prog("t1", "main", V("int g"),
                                mkList<Proc>({P("void", "main", "", "", "nop"), P("void", "p", c.params, c.locals, c.body)}));
    auto [entry, others] = prepare(block);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(lines(others[0]->stmts), lines(S(c.want))) << c.body;
  }
}

TEST(Rename, ParameterLists) {
  struct Case {
    const char* params;
    const char* want;
  } cases[] = {
      {"", "int retpc"},
      {"int a, bool b", "int p_a, bool p_b, int retpc"},
      // "(void)" names no parameter; keeping it would give a list that a
      // writer cannot print.
      {"void", "int retpc"},
  };
  for (const auto& c : cases) {
    const Program* block =
        Prog("t1", "main", {}, mkList<Proc>({P("void", "main", "", "", "nop"), P("void", "p", c.params, "", "nop")}));
    auto [entry, others] = prepare(block);
    EXPECT_EQ(textForm(others[0]->params), textForm(V(c.want))) << c.params;
    EXPECT_EQ(textForm(entry->params), textForm(V("int retpc")));
  }
}

TEST(Rename, BlockKeepsItsDeclarationsAndOrder) {
  const Program* block = Prog("t2", "run", V("int a; bool b = true"),
                              mkList<Proc>({P("void", "g", "", "", "nop"), P("void", "run", "", "", "a := 1"),
                                            P("void", "h", "", "", "nop")}));
  const Program* renamed = renameProgVars(prependCallProg(block));
  EXPECT_EQ(textForm(renamed->decls), textForm(block->decls));
  auto [entry, others] = isolateMain(renamed);
  EXPECT_EQ(entry->name, "t2_run");
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0]->name, "t2_g");
  EXPECT_EQ(others[1]->name, "t2_h");

  const Program* alone = Prog("t3", "main", {}, mkList<Proc>({P("void", "main", "", "", "nop")}));
  EXPECT_TRUE(prepare(alone).second.empty());
}

TEST(Rename, EntryMustBeUnique) {
  const Program* none = Prog("t1", "main", {}, mkList<Proc>({P("void", "other", "", "", "nop")}));
  const Program* two =
      Prog("t1", "main", {}, mkList<Proc>({P("void", "main", "", "", "nop"), P("void", "main", "", "", "nop")}));
  EXPECT_THROW(isolateMain(none), ProgramFailure);
  EXPECT_THROW(isolateMain(two), ProgramFailure);
}

TEST(Rename, PrependVar) {
  EXPECT_EQ(textForm(prependVar("p", IntDecl("retpc"))), textForm(IntDecl("retpc")));
  EXPECT_EQ(textForm(prependVar("p", BoolDecl("retpc"))), textForm(BoolDecl("p_retpc")));
  EXPECT_EQ(textForm(prependVar("p", IntDef("x", -3))), textForm(IntDef("p_x", -3)));
  EXPECT_EQ(textForm(prependVar("p", BoolDef("b", true))), textForm(BoolDef("p_b", true)));
  EXPECT_EQ(prependVar("p", VoidDecl()), VoidDecl());
  EXPECT_EQ(pre("t1", "x"), "t1_x");
  EXPECT_TRUE(hasName("t1_f", P("int", "t1_f", "", "", "nop")));
  EXPECT_FALSE(hasName("t1_F", P("int", "t1_f", "", "", "nop")));
}

TEST(Rename, UnchangedSubtreesAreShared) {
  const Stmt* s = S("if (c) { x := (a + 1) } else { nop }")[0];
  EXPECT_EQ(prependVarStmt("p", Names{"zz"}, s), s);
  EXPECT_EQ(prependCallStmt("p", s), s);
}

// What the analysis is told about calls: t1_h touches, t1_missing does not
// exist, every other callee touches nothing.
class StubCallees : public Callees {
 public:
  bool calleeTouches(const Names&, std::string_view callee) const override {
    if (callee == "t1_missing") throw ProgramFailure("no t1_missing");
    return callee == "t1_h";
  }
};

// Renamed in the walk that rewrites it, a procedure gets what the chain gives
// it, also where the chain's two renamings meet; and the walk finds a shared
// access where the analysis finds one in the chain's result, asking about
// the same calls.
TEST(Rename, InTheWalkAsByTheChain) {
  struct Case {
    const char* decls;
    const char* params;
    const char* locals;
    const char* body;
  } cases[] = {
      {"int g", "int a", "int l", "l := (a + g); g := f(l, t1_h(a)); s := p_l"},
      // A local hides a global; a parameter and a local share a name.
      {"int g", "", "int g", "g := (g + s)"},
      {"int g", "int l", "int l", "l := l"},
      // The parameter's new name p_a is a global, so its uses get the block's prefix too.
      {"int p_a", "int a", "", "a := (a + p_a)"},
      // A name written like a local's first new name ends up as that local.
      {"int g", "", "int l", "p_l := g; x := p_g"},
      {"", "int retpc", "", "retpc := retpc"},
      {"", "bool retpc", "", "retpc := !(retpc)"},
      {"", "void", "int retpc; bool b", "x := retpc; b := retpc"},
      {"int t1_p_x", "", "// note; int x = 3; bool y = true", "x := 1; y := t1_p_x"},
      {"bool b = true", "", "bool c = false", "if (b) { c := h(b) } else { while (c) { atomic { b := c; nop } } }"},
      // The analysis asks about a callee after its arguments and stops at the first touch.
      {"", "", "", "a := h(missing()); s := missing(); assume(h(s)); q := missing()"},
      {"", "", "", "a := (s + missing())"},
  };
  const Names shared{"s", "t1_g", "t1_p_l", "q"};
  const StubCallees callees;
  for (const auto& c : cases) {
    const Program* block = Prog("t1", "main", V(c.decls),
                                mkList<Proc>({P("void", "main", "", "int m", "m := p(m)"), P("int", "p", c.params, c.locals, c.body)}));
    auto [entry, others] = prepare(block);
    ASSERT_EQ(others.size(), 1u);
    const Proc* want = others[0];

    BlockNames names(block, shared);
    EXPECT_EQ(names.entry(), block->procs[0]);
    ProcNames mainNames(names, block->procs[0]);
    EXPECT_EQ(mainNames.name(), entry->name);
    EXPECT_EQ(textForm(mainNames.locals()), textForm(entry->locals));
    EXPECT_EQ(lines(ProcRewrite(mainNames, false).list(block->procs[0]->stmts)), lines(entry->stmts));

    ProcNames procNames(names, block->procs[1]);
    EXPECT_EQ(procNames.name(), want->name) << c.body;
    EXPECT_EQ(textForm(procNames.params()), textForm(want->params)) << c.body;
    EXPECT_EQ(textForm(procNames.locals()), textForm(want->locals)) << c.body;
    ProcRewrite rewrite(procNames, false, &callees, &shared);
    Stmts body = block->procs[1]->stmts;
    for (std::size_t i = 0; i < body.size(); ++i) {
      std::string touches;
      try {
        touches = stmtTouchesShared(shared, callees, want->stmts[i]) ? "touches" : "does not touch";
      } catch (const ProgramFailure& e) {
        touches = e.what();
      }
      std::string found;
      const Stmt* got = nullptr;
      rewrite.look();
      try {
        got = rewrite.stmt(body[i]);
        found = rewrite.touched() ? "touches" : "does not touch";
      } catch (const ProgramFailure& e) {
        rewrite.touched();
        found = e.what();
        got = rewrite.stmt(body[i]);
      }
      EXPECT_EQ(textForm(got), textForm(want->stmts[i])) << c.body;
      EXPECT_EQ(found, touches) << textForm(body[i]);
    }
  }
}

TEST(Rename, EntryByName) {
  const Program* two =
      Prog("t1", "main", {}, mkList<Proc>({P("void", "main", "", "", "nop"), P("void", "main", "", "", "nop")}));
  const Program* none = Prog("t1", "main", {}, mkList<Proc>({P("void", "other", "", "", "nop")}));
  const Names shared;
  EXPECT_THROW(BlockNames(two, shared).entry(), ProgramFailure);
  try {
    BlockNames(none, shared).entry();
    ADD_FAILURE();
  } catch (const ProgramFailure& e) {
    EXPECT_STREQ(e.what(), "program t1 has no procedure named t1_main");
  }
}

// The tables behind every name look-up: names of every length up to a few
// words, the empty name, names that differ in one character only, and more
// names than the quick index has places, so that its places are shared.
TEST(NameTables, FindWhatWasPutAndNothingElse) {
  std::vector<std::string> words = {"", "a", "b", "ab", "ba", "abc", "abd", "s1", "sb1", "s11", "s1_1"};
  for (std::size_t n = 2; n <= 20; ++n) {
    words.push_back(std::string(n, 'x'));
    words.push_back(std::string(n - 1, 'x') + "y");
    words.push_back("y" + std::string(n - 1, 'x'));
  }
  for (int i = 0; i < 300; ++i) words.push_back("v" + std::to_string(i));
  std::vector<std::string_view> in, out;
  for (std::size_t i = 0; i < words.size(); ++i) (i % 3 == 0 ? out : in).push_back(words[i]);

  NameMap<std::size_t> map;
  for (std::size_t i = 0; i < in.size(); ++i) {
    auto [at, added] = map.insert(in[i]);
    EXPECT_TRUE(added) << in[i];
    *at = i;
  }
  EXPECT_FALSE(map.insert(in[0]).second);
  EXPECT_EQ(map.size(), in.size());
  const Names names(in);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::string copy(in[i]);  // equal text elsewhere in memory
    ASSERT_NE(map.find(copy), nullptr) << copy;
    EXPECT_EQ(*map.find(copy), i);
    EXPECT_TRUE(names.contains(copy)) << copy;
  }
  for (std::string_view w : out) {
    EXPECT_EQ(map.find(w), nullptr) << w;
    EXPECT_FALSE(names.contains(w)) << w;
  }
  EXPECT_FALSE(Names{}.contains(""));
  EXPECT_TRUE((Names{"x", "x"}.contains("x")));
}

TEST(Rename, SampleProgram) {
  const ConcProgram* p = pr2();
  const char* want =
      R"(CProg ("thread1",[IntDef "x" 0,IntDef "y" 0,IntDef "z" 0],)"
      R"([Prog ("thread1","main",[IntDecl "t1a",IntDecl "t1b"],[Proc ("void","main",[],[],)"
      R"(["x" := IntVal 1,"r1" := VarName "y",If (Binary And (Binary Eq (VarName "r1") (IntVal 0)) NonDet) )"
      R"(["z" := Binary Add (VarName "z") (IntVal 1)] [Nop],Assert (Binary Le (VarName "z") (IntVal 2))])]),)"
      R"(Prog ("thread2","main",[IntDecl "t2a",IntDecl "t2b"],[Proc ("void","main",[],[],)"
      R"(["y" := IntVal 1,"r2" := VarName "x",If (Binary Eq (VarName "r2") (IntVal 0)) )"
      R"(["z" := Binary Add (VarName "z") (IntVal 1)] [Nop],Assert (Binary Le (VarName "z") (IntVal 2))])])]))";
  EXPECT_EQ(textForm(p), want);
  EXPECT_EQ(pr2(), p);
}

}  // namespace
}  // namespace quorvel
