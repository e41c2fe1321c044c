// Test support: builds program trees from the compact term notation that the
// tests state their expectations in, so whole trees can be compared through
// textForm.
//
//   expressions  x  12  true  false  ?  ??  !(e)  (a op b)  f(a, b)
//   statements   x := e   if (c) { ... } else { ... }   while (c) { ... }
//                atomic { ... }   return e   assume(e)   assert(e)   nop
//                hop   // comment text   f(a)        separated by ";"
//   a comment's text starts after the one blank that follows "//"
//   declarations int x   int x = 1   bool b = true   void   // comment
#pragma once


#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/repr.h"

namespace quorvel::terms {

// Recursive-descent reader over one string with a single cursor i_; E, S and V below call
// expectEnd after parsing, so leftover text is an error rather than being ignored.
class TermParser {
 public:
  explicit TermParser(std::string_view src) : s_(src) {}

  // Reads one operand and at most one binary operator whose right side is again a single operand,
  // so there is no precedence or chaining: "x < 3" parses, but "a + b + c" stops after b and
  // expectEnd then fails unless written "((a + b) + c)".
  const Expr* expr() {
    const Expr* left = operand();
    skip();
    if (auto op = binop()) return Binary(*op, left, operand());
    return left;
  }

  // Collects statements until a closing brace or the end, which block then consumes; the ";"
  // between them is optional, a trailing one is accepted, and empty text gives an empty list.
  Stmts stmts() {
    std::vector<const Stmt*> out;
    skip();
    while (!atEnd() && peek() != '}') {
      out.push_back(stmt());
      skip();
      if (peek() == ';') {
        ++i_;
        skip();
      }
    }
    return mkList<Stmt>(out);
  }

  // Same loop as stmts, but it stops at ")" and takes either ";" or "," as a separator.
  Vars vars() {
    std::vector<const Var*> out;
    skip();
    while (!atEnd() && peek() != ')') {
      out.push_back(var());
      skip();
      if (peek() == ';' || peek() == ',') {
        ++i_;
        skip();
      }
    }
    return mkList<Var>(out);
  }

  void expectEnd() {
    skip();
    if (!atEnd()) fail("trailing text");
  }

 private:
  // The message carries the cursor offset and the whole source, so a failing test shows where
  // reading stopped.
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("term: " + what + " at " + std::to_string(i_) + " in: " + std::string(s_));
  }
  bool atEnd() const { return i_ >= s_.size(); }
  // Returns '\0' past the end, which no digit, word or token check accepts, so the scanning loops
  // stop there.
  char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  void skip() {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(peek()))) ++i_;
  }
  // Plain prefix match after skipping blanks; substr clamps at the end, so a token longer than the
  // rest simply fails, and a failed match leaves the cursor after the skipped blanks.
  bool eat(std::string_view tok) {
    skip();
    if (s_.substr(i_, tok.size()) != tok) return false;
    i_ += tok.size();
    return true;
  }
  void need(std::string_view tok) {
    if (!eat(tok)) fail("expected " + std::string(tok));
  }
  // Empty when the cursor is not on a letter, digit or underscore; stmt checks for that before
  // treating a word as an assignment target.
  std::string_view word() {
    skip();
    std::size_t from = i_;
    while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) ++i_;
    return s_.substr(from, i_ - from);
  }
  bool isWordStart() const { return std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_'; }

  // Two-character operators are tried before their one-character prefixes, so "<=" is not read as
  // "<" followed by "=".
  std::optional<Binop> binop() {
    static const std::pair<std::string_view, Binop> ops[] = {
        {"&&", Binop::And}, {"||", Binop::Or},  {"<=", Binop::Leq}, {">=", Binop::Geq},
        {"==", Binop::Eq},  {"!=", Binop::Neq}, {"<", Binop::Le},   {">", Binop::Ge},
        {"+", Binop::Add},  {"-", Binop::Sub},  {"*", Binop::Mult}, {"/", Binop::Div}};
    skip();
    for (auto [text, op] : ops)
      if (eat(text)) return op;
    return std::nullopt;
  }

  const Expr* operand() {
    skip();
    if (eat("!")) {
      need("(");
      const Expr* e = expr();
      need(")");
      return Unary(Unop::Not, e);
    }
    if (eat("(")) {
      const Expr* e = expr();
      need(")");
      return e;
    }
    if (eat("??")) return IntNonDet();
    if (eat("?")) return NonDet();
    // Digits only; a leading '-' is not taken here, unlike in int initializers in var.
    if (std::isdigit(static_cast<unsigned char>(peek()))) {
      std::size_t from = i_;
      while (std::isdigit(static_cast<unsigned char>(peek()))) ++i_;
      return IntVal(mpz_class(std::string(s_.substr(from, i_ - from))));
    }
    if (!isWordStart()) fail("expected an expression");
    std::string_view name = word();
    if (name == "true") return BoolVal(true);
    if (name == "false") return BoolVal(false);
    skip();
    // Blanks between the name and "(" are skipped, so "f (a)" is still a call.
    if (peek() == '(') return call(name);
    return VarName(intern(name));
  }

  // "f()" gives an empty argument list; otherwise comma-separated expressions run up to ")".
  const Expr* call(std::string_view name) {
    need("(");
    std::vector<const Expr*> args;
    skip();
    if (!eat(")")) {
      do args.push_back(expr());
      while (eat(","));
      need(")");
    }
    return Call(intern(name), mkList<Expr>(args));
  }

  Stmts block() {
    need("{");
    Stmts body = stmts();
    need("}");
    return body;
  }

  const Expr* cond() {
    need("(");
    const Expr* e = expr();
    need(")");
    return e;
  }

  const Stmt* stmt() {
    skip();
    // Comment text runs to the next ';' or '}' with trailing blanks trimmed, so it cannot contain
    // either character.
    if (eat("//")) {
      if (peek() == ' ') ++i_;  // one blank separates the marker from the text
      std::size_t from = i_;
      while (!atEnd() && peek() != ';' && peek() != '}') ++i_;
      std::size_t to = i_;
      while (to > from && s_[to - 1] == ' ') --to;
      return CommentStmt(intern(s_.substr(from, to - from)));
    }
    // Kept so that a word which is neither a keyword nor an assignment target can be read again as
    // part of an expression.
    std::size_t mark = i_;
    std::string_view w = word();
    if (w == "if") {
      const Expr* c = cond();
      Stmts th = block();
      // An if without else gets noElse(), not an empty list.
      Stmts el = eat("else") ? block() : noElse();
      return If(c, th, el);
    }
    if (w == "while") {
      const Expr* c = cond();
      return While(c, block());
    }
    if (w == "atomic") return Atomic(block());
    if (w == "return") return Ret(expr());
    if (w == "assume") return Assume(cond());
    if (w == "assert") return Assert(cond());
    if (w == "nop") return Nop();
    if (w == "hop") return HopStmt();
    if (!w.empty() && eat(":=")) return Assign(intern(w), expr());
    // Example: "f(a)" reads the word f, finds no ":=", rewinds and yields Exp of the call;
    // "!(f(a))" reads an empty word and also ends up here.
    i_ = mark;
    return Exp(expr());
  }

  const Var* var() {
    skip();
    if (eat("//")) {
      if (peek() == ' ') ++i_;  // one blank separates the marker from the text
      std::size_t from = i_;
      while (!atEnd() && peek() != ';') ++i_;
      std::size_t to = i_;
      while (to > from && s_[to - 1] == ' ') --to;
      return CommentDecl(intern(s_.substr(from, to - from)));
    }
    std::string_view type = word();
    if (type == "void") return VoidDecl();
    std::string_view name = intern(word());
    if (type == "int") {
      if (!eat("=")) return IntDecl(name);
      skip();
      std::size_t from = i_;
      // One leading '-' is allowed; the digits go to mpz_class as written.
      if (peek() == '-') ++i_;
      while (std::isdigit(static_cast<unsigned char>(peek()))) ++i_;
      return IntDef(name, mpz_class(std::string(s_.substr(from, i_ - from))));
    }
    if (type == "bool") {
      if (!eat("=")) return BoolDecl(name);
      // Any word other than "true" gives false.
      return BoolDef(name, word() == "true");
    }
    // fail never returns, so no value follows it.
    fail("expected a declaration");
  }

  // A view, not a copy: the text must stay alive while the parser reads it.
  std::string_view s_;
  std::size_t i_ = 0;
};

// Each of these helpers parses the whole text and throws on anything left over.
inline const Expr* E(std::string_view src) {
  TermParser p(src);
  const Expr* e = p.expr();
  p.expectEnd();
  return e;
}
inline Stmts S(std::string_view src) {
  TermParser p(src);
  Stmts l = p.stmts();
  p.expectEnd();
  return l;
}
inline const Stmt* S1(std::string_view src) {
  Stmts l = S(src);
  if (l.size() != 1) throw std::runtime_error("term: expected one statement in: " + std::string(src));
  return l[0];
}
inline Vars V(std::string_view src) {
  TermParser p(src);
  Vars l = p.vars();
  p.expectEnd();
  return l;
}
// A procedure from its parts, each in term notation.
inline const Proc* P(std::string_view type, std::string_view name, std::string_view params, std::string_view locals,
                     std::string_view body) {
  return mkProc(intern(type), intern(name), V(params), V(locals), S(body));
}

// Compares whole trees through their text form, one statement per line, so
// that a failure shows where the trees part.
inline std::string lines(Stmts l) {
  std::string out;
  for (const Stmt* s : l) out += textForm(s) + "\n";
  return out;
}
inline std::string lines(Vars l) {
  std::string out;
  for (const Var* v : l) out += textForm(v) + "\n";
  return out;
}
inline std::string lines(const Proc* p) {
  // The header is printed from a procedure built with p's type, name, params and locals but an
  // empty statement list; the statements follow one per line.
  return textForm(mkProc(p->type, p->name, p->params, p->locals, {})) + "\n" + lines(p->stmts);
}

}  // namespace quorvel::terms
