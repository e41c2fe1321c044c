// Writes a large, valid input program on standard output for the output
// benchmark (bench/output_bench): several threads, each with an entry
// procedure and many further procedures that call later ones of their thread,
// shared variables touched by most statements, and nested control flow.
// The same options always give the same text, on any platform.
//
//   gen_program [--threads N] [--procs N] [--shared N] [--seed N]
//
// The program keeps to what translates at every K: the entry procedure comes
// first, takes no parameters, has no return and calls only as a statement of
// its own or as the whole value of an assignment; other procedures call only
// procedures after them in the same thread (so never recursively), never
// inside an atomic block and never under an operator of an expression
// statement; no return stands inside an atomic block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: fixed and portable, unlike the standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
  }

 private:
  std::uint64_t state_;
};

// Joins the pieces. The elements of a braced list are evaluated in order,
// unlike the operands of +, so the random choices inside the pieces are made
// in the same order by every compiler.
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string s;
  for (std::string_view p : pieces) s += p;
  return s;
}

std::string numbered(std::string_view prefix, long n) { return cat({prefix, std::to_string(n)}); }

struct Options {
  int threads = 8;
  int procs = 360;  // per thread, besides the entry procedure
  int shared = 16;  // shared integers; a quarter as many shared booleans are added
  std::uint64_t seed = 1;
};

enum class Type { Int, Bool, Void };

struct Signature {
  Type type;
  std::vector<Type> params;  // Int or Bool
};

// Names of everything a procedure body can use, by type.
struct Scope {
  std::vector<std::string> ints, bools;              // all readable names
  std::vector<std::string> sharedInts, sharedBools;  // the shared ones among them
  std::vector<std::string> assignableInts, assignableBools;
};

class Generator {
 public:
  explicit Generator(const Options& o) : opt_(o), rnd_(o.seed) {}

  void run() {
    for (int i = 0; i < opt_.shared; ++i) {
      const std::string n = numbered("s", i);
      sharedInts_.push_back(n);
      line(cat({"int ", n, " = ", std::to_string(i), ";"}));
    }
    for (int i = 0; i < (opt_.shared + 3) / 4; ++i) {
      const std::string n = numbered("sb", i);
      sharedBools_.push_back(n);
      line(cat({"bool ", n, i % 2 ? " = true;" : " = false;"}));
    }
    for (int t = 1; t <= opt_.threads; ++t) thread(t);
    std::fwrite(out_.data(), 1, out_.size(), stdout);
  }

 private:
  void line(const std::string& s) {
    out_.append(static_cast<std::size_t>(indent_) * 2, ' ');
    out_ += s;
    out_ += '\n';
  }

  void thread(int t) {
    line(cat({numbered("program t", t), ":"}));
    line("int g0;");
    line(cat({numbered("int g1 = ", t), ";"}));
    line("bool gb = true;");
    sigs_.clear();
    for (int i = 0; i < opt_.procs; ++i) {
      Signature s;
      const int k = rnd_.below(10);
      s.type = k < 5 ? Type::Int : k < 7 ? Type::Bool : Type::Void;
      const int params = rnd_.below(4);
      for (int p = 0; p < params; ++p) s.params.push_back(rnd_.chance(70) ? Type::Int : Type::Bool);
      sigs_.push_back(s);
    }
    entry();
    for (int i = 0; i < opt_.procs; ++i) procedure(i);
  }

  Scope baseScope() const {
    Scope s;
    s.ints = sharedInts_;
    s.bools = sharedBools_;
    s.sharedInts = sharedInts_;
    s.sharedBools = sharedBools_;
    s.assignableInts = sharedInts_;
    s.assignableBools = sharedBools_;
    for (const char* g : {"g0", "g1"}) {
      s.ints.push_back(g);
      s.assignableInts.push_back(g);
    }
    s.bools.push_back("gb");
    s.assignableBools.push_back("gb");
    return s;
  }

  void entry() {
    Scope scope = baseScope();
    for (const char* v : {"r", "c"}) {
      scope.ints.push_back(v);
      scope.assignableInts.push_back(v);
    }
    scope.bools.push_back("q");
    scope.assignableBools.push_back("q");
    line("void main() {");
    ++indent_;
    line("int r = 0;");
    line("int c;");
    line("bool q = false;");
    // The entry calls procedures spread over the whole thread, so that calls
    // from the entry reach every part of the call graph.
    const int stmts = 20 + opt_.procs / 10;
    for (int i = 0; i < stmts; ++i) entryStatement(scope, 0);
    --indent_;
    line("}");
  }

  void entryStatement(const Scope& scope, int depth) {
    const int k = rnd_.below(depth < 2 ? 10 : 7);
    switch (k) {
      case 0:
      case 1:
      case 2: {  // a call as a statement of its own or as an assignment's value
        const int callee = rnd_.below(opt_.procs);
        const Signature& sig = sigs_[static_cast<std::size_t>(callee)];
        const std::string call = callText(scope, callee);
        if (sig.type == Type::Int)
          line(cat({rnd_.pick(scope.assignableInts), " = ", call, ";"}));
        else if (sig.type == Type::Bool)
          line(cat({rnd_.pick(scope.assignableBools), " = ", call, ";"}));
        else
          line(cat({call, ";"}));
        return;
      }
      case 3: line(cat({rnd_.pick(scope.assignableInts), " = ", intExpr(scope, 2), ";"})); return;
      case 4: line(cat({"assert(", boolExpr(scope, 2), ");"})); return;
      case 5: atomic(scope); return;
      case 6: line(cat({"assume(", boolExpr(scope, 1), ");"})); return;
      case 7:
      case 8: {
        line(cat({"if (", boolExpr(scope, 2), ") {"}));
        block(scope, depth, &Generator::entryStatement);
        if (rnd_.chance(50)) {
          line("} else {");
          block(scope, depth, &Generator::entryStatement);
        }
        line("}");
        return;
      }
      default:
        line(cat({"while (", boolExpr(scope, 2), ") {"}));
        block(scope, depth, &Generator::entryStatement);
        line("}");
        return;
    }
  }

  void procedure(int index) {
    const Signature& sig = sigs_[static_cast<std::size_t>(index)];
    Scope scope = baseScope();
    std::string head = cat({typeName(sig.type), numbered(" f", index), "("});
    for (std::size_t p = 0; p < sig.params.size(); ++p) {
      const std::string n = numbered("a", static_cast<long>(p));
      if (p > 0) head += ", ";
      head += sig.params[p] == Type::Int ? "int " : "bool ";
      head += n;
      (sig.params[p] == Type::Int ? scope.ints : scope.bools).push_back(n);
    }
    line(cat({head, ") {"}));
    ++indent_;
    line(cat({numbered("int l0 = ", rnd_.below(10)), ";"}));
    line("int l1;");
    line(rnd_.chance(50) ? "bool lb = true;" : "bool lb = false;");
    for (const char* v : {"l0", "l1"}) {
      scope.ints.push_back(v);
      scope.assignableInts.push_back(v);
    }
    scope.bools.push_back("lb");
    scope.assignableBools.push_back("lb");

    current_ = index;
    returnType_ = sig.type;
    const int stmts = 6 + rnd_.below(8);
    for (int i = 0; i < stmts; ++i) procStatement(scope, 0);
    if (sig.type != Type::Void) line(cat({"return ", valueOf(scope, sig.type), ";"}));
    --indent_;
    line("}");
  }

  void procStatement(const Scope& scope, int depth) {
    const int k = rnd_.below(depth < 3 ? 20 : 17);
    if (k < 6) {  // a shared write, reading something local or shared
      line(cat({rnd_.pick(scope.sharedInts), " = ", intExpr(scope, 1), ";"}));
    } else if (k < 9) {  // any write that reads a shared variable
      line(cat({rnd_.pick(scope.assignableInts), " = (", rnd_.pick(scope.sharedInts), " + ", intAtom(scope), ");"}));
    } else if (k < 12) {
      const int callee = laterProc();
      if (callee < 0) {
        line(cat({rnd_.pick(scope.sharedInts), " = ", intExpr(scope, 1), ";"}));
        return;
      }
      const Signature& sig = sigs_[static_cast<std::size_t>(callee)];
      const std::string call = callText(scope, callee);
      if (sig.type == Type::Void || rnd_.chance(25))
        line(cat({call, ";"}));
      else if (sig.type == Type::Int)
        line(cat({rnd_.pick(scope.assignableInts), " = ", call, rnd_.chance(30) ? " + 1;" : ";"}));
      else
        line(cat({rnd_.pick(scope.assignableBools), " = ", call, ";"}));
    } else if (k == 12) {
      line(cat({"assert(", boolExpr(scope, 1), ");"}));
    } else if (k == 13) {
      line(cat({rnd_.pick(scope.assignableBools), " = ", boolExpr(scope, 1), ";"}));
    } else if (k == 14) {
      atomic(scope);
    } else if (k == 15) {
      line(rnd_.chance(50) ? "nop;" : cat({"assume(", boolExpr(scope, 1), ");"}));
    } else if (k == 16) {
      if (depth > 0 && returnType_ != Type::Void && rnd_.chance(30))
        line(cat({"return ", valueOf(scope, returnType_), ";"}));
      else
        line(cat({rnd_.pick(scope.assignableInts), " = ??;"}));
    } else if (k < 19) {
      line(cat({"if (", rnd_.chance(10) ? std::string("?") : boolExpr(scope, 1), ") {"}));
      block(scope, depth, &Generator::procStatement);
      if (rnd_.chance(60)) {
        line("} else {");
        block(scope, depth, &Generator::procStatement);
      }
      line("}");
    } else {
      line(cat({"while (", boolExpr(scope, 1), ") {"}));
      block(scope, depth, &Generator::procStatement);
      line("}");
    }
  }

  void block(const Scope& scope, int depth, void (Generator::*stmt)(const Scope&, int)) {
    ++indent_;
    const int n = 1 + rnd_.below(4);
    for (int i = 0; i < n; ++i) (this->*stmt)(scope, depth + 1);
    --indent_;
  }

  // Holds no call and no return.
  void atomic(const Scope& scope) {
    line("atomic {");
    ++indent_;
    line(cat({rnd_.pick(scope.sharedInts), " = (", rnd_.pick(scope.sharedInts), " + 1);"}));
    if (rnd_.chance(50)) line(cat({rnd_.pick(scope.sharedBools), " = ", boolExpr(scope, 1), ";"}));
    --indent_;
    line("}");
  }

  // A procedure after the current one, mostly close by; -1 for the last.
  int laterProc() {
    const int left = opt_.procs - 1 - current_;
    if (left <= 0) return -1;
    return current_ + 1 + rnd_.below(left < 12 ? left : 12);
  }

  std::string callText(const Scope& scope, int callee) {
    const Signature& sig = sigs_[static_cast<std::size_t>(callee)];
    std::string s = numbered("f", callee);
    s += '(';
    for (std::size_t p = 0; p < sig.params.size(); ++p) {
      if (p > 0) s += ", ";
      s += sig.params[p] == Type::Int ? intExpr(scope, 1) : boolExpr(scope, 0);
    }
    return s + ')';
  }

  std::string valueOf(const Scope& scope, Type t) { return t == Type::Int ? intExpr(scope, 1) : boolExpr(scope, 1); }

  std::string intAtom(const Scope& scope) {
    const int k = rnd_.below(10);
    if (k < 6) return rnd_.pick(scope.ints);
    if (k < 9) return std::to_string(rnd_.below(100));
    return "??";
  }

  std::string intExpr(const Scope& scope, int depth) {
    if (depth == 0 || rnd_.chance(40)) return intAtom(scope);
    static const char* const ops[] = {" + ", " - ", " * ", " / "};
    return cat({"(", intExpr(scope, depth - 1), ops[rnd_.below(4)], intExpr(scope, depth - 1), ")"});
  }

  std::string boolExpr(const Scope& scope, int depth) {
    const int k = rnd_.below(10);
    if (depth == 0 || k < 2) {
      if (k == 0) return rnd_.chance(50) ? "true" : "false";
      return rnd_.pick(scope.bools);
    }
    if (k < 6) {
      static const char* const cmp[] = {" < ", " > ", " <= ", " >= ", " == ", " != "};
      return cat({"(", intExpr(scope, depth - 1), cmp[rnd_.below(6)], intExpr(scope, depth - 1), ")"});
    }
    if (k < 8) return cat({"(", boolExpr(scope, depth - 1), k == 6 ? " && " : " || ", boolExpr(scope, depth - 1), ")"});
    return cat({"!(", boolExpr(scope, depth - 1), ")"});
  }

  static std::string typeName(Type t) { return t == Type::Int ? "int" : t == Type::Bool ? "bool" : "void"; }

  Options opt_;
  Random rnd_;
  std::string out_;
  int indent_ = 0;
  std::vector<std::string> sharedInts_, sharedBools_;
  std::vector<Signature> sigs_;
  int current_ = 0;
  Type returnType_ = Type::Void;
};

bool parseCount(const char* text, long min, long max, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    long v = 0;
    const bool hasValue = i + 1 < argc;
    const std::string flag = argv[i];
    bool ok = hasValue;
    if (ok && flag == "--threads") {
      ok = parseCount(argv[++i], 1, 1000, &v);
      o.threads = static_cast<int>(v);
    } else if (ok && flag == "--procs") {
      ok = parseCount(argv[++i], 1, 1000000, &v);
      o.procs = static_cast<int>(v);
    } else if (ok && flag == "--shared") {
      ok = parseCount(argv[++i], 1, 1000, &v);
      o.shared = static_cast<int>(v);
    } else if (ok && flag == "--seed") {
      ok = parseCount(argv[++i], 0, 2147483647L, &v);
      o.seed = static_cast<std::uint64_t>(v);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "usage: gen_program [--threads N] [--procs N] [--shared N] [--seed N]\n");
      return 2;
    }
  }
  Generator(o).run();
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
