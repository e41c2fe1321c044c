// A second, deliberately plain reading of the input language, used only by
// the differential tests: generic combinators over a four-outcome reply, a
// token layer written from the token descriptions, and the grammar written
// rule by rule, with every backtracking mark and label where the grammar puts
// them. Nothing here is fast: "if" is parsed twice, as the grammar has it, and
// every continuation is a fresh closure.
#pragma once

#include <gmpxx.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/repr.h"

namespace quorvel::reftest {

// ---- Positions, messages, diagnoses -----------------------------------------

struct Pos {
  int line = 1;
  int col = 1;
};
// Compares lines first and columns only on the same line: (2,1) is before (2,5), and (1,80) is
// before (2,1).
inline bool before(Pos a, Pos b) { return a.line != b.line ? a.line < b.line : a.col < b.col; }

// Found carries the displayed character where the failure stands, or an empty text at the end of
// input. Unexpected names what was refused, Expect names what would have been accepted, and Plain
// is printed as it stands.
enum class MsgKind { Found, Unexpected, Expect, Plain };
struct Msg {
  MsgKind kind;
  std::string text;
};
struct Diag {
  Pos pos;
  std::vector<Msg> msgs;
};

// Later position wins whole; equal positions keep both, earlier-tried first.
inline Diag merge(Diag a, Diag b) {
  // For example, if a stands at (3,4) and b at (3,9), b is returned whole and a's messages are
  // lost. Only when the positions are equal do the two message lists join, with a's messages
  // first.
  if (before(b.pos, a.pos)) return a;
  if (before(a.pos, b.pos)) return b;
  a.msgs.insert(a.msgs.end(), std::make_move_iterator(b.msgs.begin()), std::make_move_iterator(b.msgs.end()));
  return a;
}

// ---- Characters ---------------------------------------------------------------

inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool isOctDigit(char c) { return c >= '0' && c <= '7'; }
inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
inline bool isIdentLetter(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
// The characters that operators are made of: op() refuses a word followed by one of these, so "<"
// is not read out of "<=".
inline bool isOpLetter(char c) { return std::string_view("!&|=<>*/-+").find(c) != std::string_view::npos; }

// One character shown between the given quotes with the escapes of a found
// character.
inline std::string display(char ch, char quote) {
  // Indexed by the character's code for codes below 32; codes 7 to 13 get letter escapes, so a tab
  // (9) is shown as \t.
  static const char* const kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",
                                         "b",   "t",   "n",   "v",   "f",   "r",   "SO",  "SI",
                                         "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                         "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  unsigned char c = static_cast<unsigned char>(ch);
  std::string body;
  if (c < 32) {
    body = std::string("\\") + kNames[c];
  } else if (c == 127) {
    body = "\\DEL";
  } else if (c > 127) {
    // Bytes above 127 are shown as a backslash and the decimal code, so byte 200 appears as \200.
    body = "\\" + std::to_string(c);
  } else if (ch == quote || ch == '\\') {
    // Only the quote in use and the backslash get a backslash here: a double quote shown between
    // double quotes becomes \".
    body = std::string("\\") + ch;
  } else {
    body = std::string(1, ch);
  }
  return quote + body + quote;
}

inline std::string quoteWord(std::string_view w) { return "\"" + std::string(w) + "\""; }

// ---- Parse state and replies --------------------------------------------------

struct State {
  std::string_view text;
  // A byte index into text; pos is kept alongside it because tabs and line breaks make columns
  // differ from indices.
  std::size_t at = 0;
  Pos pos;

  bool atEnd() const { return at >= text.size(); }
  char peek() const { return text[at]; }
  // Returns an advanced copy and leaves the original unchanged, so a caller can keep an earlier
  // State to back up to. text[at] is read without a check, so the caller must rule out atEnd()
  // first, as every caller here does.
  State next() const {
    State s = *this;
    char c = text[at];
    ++s.at;
    if (c == '\n') {
      ++s.pos.line;
      s.pos.col = 1;
    } else if (c == '\t') {
      // A tab moves to the next column of the form 8k+1: from column 3 to 3+8-2 = 9, and from
      // column 9 to 17.
      s.pos.col = s.pos.col + 8 - (s.pos.col - 1) % 8;
    } else {
      ++s.pos.col;
    }
    return s;
  }
  bool startsWith(std::string_view w) const { return text.substr(at).starts_with(w); }
};

// Leaves the text empty at the end of input; printDiag turns an empty found text into "end of
// input".
inline Msg foundHere(const State& s) { return {MsgKind::Found, s.atEnd() ? "" : display(s.peek(), '"')}; }
inline Msg expect(std::string text) { return {MsgKind::Expect, std::move(text)}; }

struct Unit {};

template <class T>
struct Reply {
  // The consumed and ok flags together give the four outcomes that alt, bind and attempt decide
  // on. A failure that consumed input stops every alternative.
  bool consumed = false;
  bool ok = false;
  std::optional<T> value;
  State state;  // where a success stopped
  Diag diag;    // a failure's diagnosis, or what a success leaves behind
};

template <class T>
Reply<T> success(bool consumed, T value, const State& s, Diag d) {
  return Reply<T>{consumed, true, std::move(value), s, std::move(d)};
}
template <class T>
Reply<T> failure(bool consumed, Diag d) {
  // A failure's state is a default State and is never read; only its consumed flag and diag
  // matter.
  return Reply<T>{consumed, false, std::nullopt, State{}, std::move(d)};
}

// A parser is a shared handle on its function, so that the closures which
// capture parsers stay small when they are copied.
template <class T>
class Parser {
 public:
  Parser() = default;
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Parser> && std::is_invocable_r_v<Reply<T>, F, const State&>)
  Parser(F f) : fn_(std::make_shared<const std::function<Reply<T>(const State&)>>(std::move(f))) {}
  Reply<T> operator()(const State& s) const { return (*fn_)(s); }

 private:
  // Copies share one function. A default-constructed Parser holds no function and must never be
  // called; the grammar makes one only where it is never run.
  std::shared_ptr<const std::function<Reply<T>(const State&)>> fn_;
};

template <class P>
struct ValueOf;
template <class T>
struct ValueOf<Parser<T>> {
  using type = T;
};

// ---- Combinators --------------------------------------------------------------

// Yields a value without reading; leaves a diagnosis without messages.
template <class T>
Parser<T> pure(T v) {
  return [v](const State& s) { return success<T>(false, v, s, Diag{s.pos, {}}); };
}

// An attempt with nothing to try: fails without consuming and adds nothing.
template <class T>
Parser<T> nothing() {
  return [](const State& s) { return failure<T>(false, Diag{s.pos, {}}); };
}

// Sequence: a, then the parser that k makes from a's value.
template <class T, class K>
auto bind(Parser<T> a, K k) -> std::invoke_result_t<K, const T&> {
  using U = typename ValueOf<std::invoke_result_t<K, const T&>>::type;
  // If a fails, its consumed flag and diagnosis pass through as they are. If b consumed input, b's
  // reply stands alone and a's leftover diagnosis is dropped. Otherwise the sequence counts as
  // consuming when a did, and the two diagnoses are merged. In that case what a left behind, such
  // as the white space messages at the same position, joins b's expectations.
  return [a, k](const State& s) -> Reply<U> {
    Reply<T> ra = a(s);
    if (!ra.ok) return failure<U>(ra.consumed, std::move(ra.diag));
    Reply<U> rb = k(*ra.value)(ra.state);
    if (rb.consumed) return rb;
    rb.consumed = ra.consumed;
    rb.diag = merge(std::move(ra.diag), std::move(rb.diag));
    return rb;
  };
}

// a then b, yielding b's value.
template <class T, class U>
Parser<U> then(Parser<T> a, Parser<U> b) {
  // b is built once and reused for every value of a.
  return bind(a, [b](const T&) { return b; });
}

// a then b, yielding a's value.
template <class T, class U>
Parser<T> thenSkip(Parser<T> a, Parser<U> b) {
  // pure(x) carries a's value through b, so the pair yields a's value after b has read.
  return bind(a, [b](const T& x) { return bind(b, [x](const U&) { return pure<T>(x); }); });
}

// The value a yields, transformed; building a value reads nothing.
template <class T, class F>
auto fmap(Parser<T> a, F f) -> Parser<std::invoke_result_t<F, const T&>> {
  using U = std::invoke_result_t<F, const T&>;
  return [a, f](const State& s) -> Reply<U> {
    Reply<T> r = a(s);
    if (!r.ok) return failure<U>(r.consumed, std::move(r.diag));
    // Keeps a's consumed flag and leftover diagnosis, so mapping changes nothing about
    // backtracking or messages.
    return success<U>(r.consumed, f(*r.value), r.state, std::move(r.diag));
  };
}

// Ordered choice.
template <class T>
Parser<T> alt(Parser<T> a, Parser<T> b) {
  return [a, b](const State& s) -> Reply<T> {
    Reply<T> ra = a(s);
    // A success is returned even when it consumed nothing, so b is tried only after a failure that
    // consumed nothing.
    if (ra.ok || ra.consumed) return ra;
    Reply<T> rb = b(s);
    if (rb.consumed) return rb;
    // Both branches ended without consuming, so their diagnoses merge. When they stand at the same
    // position, a's expectations are listed before b's.
    rb.diag = merge(std::move(ra.diag), std::move(rb.diag));
    return rb;
  };
}
template <class T, class... More>
Parser<T> alt(Parser<T> a, Parser<T> b, More... more) {
  // Nests to the right, so alt(a, b, c) is alt(a, alt(b, c)) and tries the branches left to right.
  return alt(a, alt(b, more...));
}

// Backtracking mark.
template <class T>
Parser<T> attempt(Parser<T> a) {
  return [a](const State& s) {
    Reply<T> r = a(s);
    // Only the consumed flag is reset; the diagnosis keeps its later position. When it merges with
    // the next alternative's diagnosis at an earlier position, its messages win whole.
    if (!r.ok) r.consumed = false;
    return r;
  };
}

// Zero or more.
template <class T>
Parser<std::vector<T>> many(Parser<T> a) {
  return [a](const State& s0) -> Reply<std::vector<T>> {
    std::vector<T> items;
    State s = s0;
    bool consumed = false;
    for (;;) {
      Reply<T> r = a(s);
      // A success that reads nothing would repeat forever, so it is treated as an error in the
      // grammar.
      if (r.ok && !r.consumed) throw std::logic_error("repetition of a rule that reads nothing");
      // A failure of a that consumed input fails the whole repetition, together with the items
      // already read.
      if (!r.ok && r.consumed) return failure<std::vector<T>>(true, std::move(r.diag));
      // The first failure that consumes nothing ends the repetition. The list succeeds and
      // consumes only if at least one item was read, and the failure's diagnosis stays behind for
      // what follows.
      if (!r.ok) return success(consumed, std::move(items), s, std::move(r.diag));
      items.push_back(std::move(*r.value));
      s = r.state;
      consumed = true;
    }
  };
}

// One or more: a followed by zero or more a.
template <class T>
Parser<std::vector<T>> many1(Parser<T> a) {
  return bind(a, [a](const T& x) {
    return fmap(many(a), [x](const std::vector<T>& xs) {
      std::vector<T> all{x};
      all.insert(all.end(), xs.begin(), xs.end());
      return all;
    });
  });
}

// Zero or more a separated by sep.
template <class T, class S>
Parser<std::vector<T>> sepBy(Parser<T> a, Parser<S> sep) {
  // Each separator must be followed by an a. A separator whose a then fails leaves a consuming
  // failure, which fails the whole list.
  Parser<std::vector<T>> some = bind(a, [a, sep](const T& x) {
    return fmap(many(then(sep, a)), [x](const std::vector<T>& xs) {
      std::vector<T> all{x};
      all.insert(all.end(), xs.begin(), xs.end());
      return all;
    });
  });
  // If the first a fails without consuming, the result is an empty list, and a's diagnosis merges
  // into what it leaves behind.
  return alt(some, pure(std::vector<T>{}));
}

// Label: acts only on outcomes that consumed nothing.
template <class T>
Parser<T> label(Parser<T> a, std::string text) {
  return [a, text](const State& s) {
    Reply<T> r = a(s);
    // Once input has been consumed, the reply keeps its inner expectations.
    if (r.consumed) return r;
    if (r.ok && r.diag.msgs.empty()) return r;
    // Every inner expectation is replaced by the one label text. Because printing drops empty
    // texts, label(p, "") hides p's expectations altogether.
    std::erase_if(r.diag.msgs, [](const Msg& m) { return m.kind == MsgKind::Expect; });
    r.diag.msgs.push_back(expect(text));
    return r;
  };
}

// ---- Token layer ----------------------------------------------------------------

// White space and comments behind a token.
inline Reply<Unit> comment(const State& open);

// Reads any mix of white space runs and comments. The only failure is an unclosed comment, which
// counts as consuming.
inline Reply<Unit> whiteSpace(const State& s0) {
  State s = s0;
  bool consumed = false;
  for (;;) {
    if (!s.atEnd() && isSpace(s.peek())) {
      while (!s.atEnd() && isSpace(s.peek())) s = s.next();
      consumed = true;
    } else if (s.startsWith("/*")) {
      Reply<Unit> r = comment(s);
      if (!r.ok) return failure<Unit>(true, std::move(r.diag));
      s = r.state;
      consumed = true;
    } else {
      break;
    }
  }
  // Leaves the character at the stopping point as a Found message, so that a later failure at this
  // spot can report it. The empty expectation is dropped when printed.
  return success(consumed, Unit{}, s, Diag{s.pos, {foundHere(s), expect("")}});
}

// A comment that begins at open (which holds "/*"); comments nest.
inline Reply<Unit> comment(const State& open) {
  State s = open.next().next();
  for (;;) {
    // A comment still open at the end of input fails at that end, and the failure is consuming.
    if (s.atEnd()) return failure<Unit>(true, Diag{s.pos, {foundHere(s), expect("end of comment")}});
    if (s.startsWith("*/")) return success(true, Unit{}, s.next().next(), Diag{s.pos, {}});
    if (s.startsWith("/*")) {
      Reply<Unit> r = comment(s);
      if (!r.ok) return r;
      s = r.state;
    } else if (s.peek() != '*' && s.peek() != '/') {
      while (!s.atEnd() && s.peek() != '*' && s.peek() != '/') s = s.next();
    } else {
      s = s.next();
    }
  }
}

// A token's own characters followed by the white space behind it.
template <class T>
Parser<T> lexeme(Parser<T> core) {
  // Every token absorbs the white space behind it, so each rule starts on the first character of a
  // token.
  return thenSkip(core, Parser<Unit>(whiteSpace));
}

// Keyword or operator: the word, refused when a character of its own class
// follows directly.
inline Parser<Unit> wordToken(std::string word, bool (*sameClass)(char)) {
  Parser<Unit> core = [word, sameClass](const State& s0) -> Reply<Unit> {
    State s = s0;
    for (char w : word) {
      // A mismatch fails without consuming, even after part of the word has matched. The diagnosis
      // stands at the word's start, so keyword "int" against "if" leaves the text untouched.
      if (s.atEnd() || s.peek() != w) return failure<Unit>(false, Diag{s0.pos, {foundHere(s), expect(quoteWord(word))}});
      s = s.next();
    }
    // For example, keyword("if") over "iff" is refused, and so is op("!") over "!=". The diagnosis
    // stands one character past the offending character, and nothing counts as consumed.
    if (!s.atEnd() && sameClass(s.peek())) {
      Msg bad{MsgKind::Unexpected, display(s.peek(), '\'')};
      return failure<Unit>(false, Diag{s.next().pos, {bad, expect("end of " + quoteWord(word))}});
    }
    // The leftover diagnosis lets a later failure at the word's end also mention that the word
    // could have gone on.
    return success(true, Unit{}, s, Diag{s.pos, {foundHere(s), expect("end of " + quoteWord(word))}});
  };
  return lexeme(core);
}

inline const std::vector<std::string>& reservedNames() {
  static const std::vector<std::string> names = {"true", "false", "nop",   "void",   "program", "if",
                                                 "else", "bool",  "int",   "return", "while",   "assume",
                                                 "assert", "?",   "??",    "atomic"};
  return names;
}

// Refuses a word that runs on into letters, digits or '_', so keyword("int") does not match the
// start of "integer".
inline Parser<Unit> keyword(std::string word) { return wordToken(std::move(word), isIdentLetter); }
// Refuses a word followed by an operator character, so op("=") does not match the start of "==".
inline Parser<Unit> op(std::string word) { return wordToken(std::move(word), isOpLetter); }

inline Parser<std::string> identifier() {
  Parser<std::string> core = [](const State& s0) -> Reply<std::string> {
    // The first character must be a letter; later characters may also be digits or '_'.
    if (s0.atEnd() || !isLetter(s0.peek())) return failure<std::string>(false, Diag{s0.pos, {foundHere(s0), expect("identifier")}});
    State s = s0.next();
    while (!s.atEnd() && isIdentLetter(s.peek())) s = s.next();
    std::string word(s0.text.substr(s0.at, s.at - s0.at));
    Diag behind{s.pos, {foundHere(s), expect("letter or digit")}};
    const auto& names = reservedNames();
    // A reserved word fails without consuming, so the keyword alternatives after it can still read
    // the same text. Its diagnosis stands at the word's end, so it outweighs messages from the
    // word's start.
    if (std::find(names.begin(), names.end(), word) != names.end()) {
      behind.msgs.push_back({MsgKind::Unexpected, "reserved word " + quoteWord(word)});
      return failure<std::string>(false, std::move(behind));
    }
    return success(true, word, s, std::move(behind));
  };
  return lexeme(core);
}

inline Parser<Unit> punct(char c) {
  Parser<Unit> core = [c](const State& s) -> Reply<Unit> {
    // Unlike wordToken, a punctuation character is taken whatever follows it.
    if (s.atEnd() || s.peek() != c) return failure<Unit>(false, Diag{s.pos, {foundHere(s), expect(display(c, '"'))}});
    State n = s.next();
    return success(true, Unit{}, n, Diag{n.pos, {}});
  };
  return lexeme(core);
}

// The end of the input: any character left is refused, in single quotes.
inline Reply<Unit> endOfInput(const State& s) {
  if (s.atEnd()) return success(false, Unit{}, s, Diag{s.pos, {}});
  // Any character left over is refused and shown in single quotes.
  return failure<Unit>(false, Diag{s.pos, {{MsgKind::Unexpected, display(s.peek(), '\'')}, expect("end of input")}});
}

// Digits of one base; at least one is required by the caller.
inline State readDigits(State s, bool (*digit)(char)) {
  while (!s.atEnd() && digit(s.peek())) s = s.next();
  return s;
}

inline Parser<mpz_class> integer() {
  Parser<mpz_class> core = [](const State& s0) -> Reply<mpz_class> {
    State s = s0;
    bool negative = false;
    bool signRead = false;
    Diag left{s.pos, {}};
    // A sign may be followed by white space, so "- 5" reads as -5.
    if (!s.atEnd() && (s.peek() == '-' || s.peek() == '+')) {
      negative = s.peek() == '-';
      signRead = true;
      s = s.next();
      Reply<Unit> ws = whiteSpace(s);
      if (!ws.ok) return failure<mpz_class>(true, std::move(ws.diag));
      left = ws.diag;
      s = ws.state;
    }
    if (s.atEnd() || !isDigit(s.peek())) {
      // With no sign and no digit, nothing has been read, so the rule fails at its start without
      // consuming and other alternatives stay open.
      if (!signRead) return failure<mpz_class>(false, Diag{s0.pos, {foundHere(s0), expect("integer")}});
      // A sign followed by no digit is a consuming failure. For example, "-x" cannot fall back to
      // another alternative.
      return failure<mpz_class>(true, merge(std::move(left), Diag{s.pos, {foundHere(s), expect(""), expect("digit")}}));
    }
    int base = 10;
    bool (*digit)(char) = isDigit;
    const char* digitName = "digit";
    // A leading zero picks the base: "0x1F" is hexadecimal, "0o17" is octal, and "017" is decimal,
    // read from the second digit.
    if (s.peek() == '0') {
      State z = s.next();
      if (!z.atEnd() && (z.peek() == 'x' || z.peek() == 'X')) {
        base = 16, digit = isHexDigit, digitName = "hexadecimal digit";
        s = z.next();
      } else if (!z.atEnd() && (z.peek() == 'o' || z.peek() == 'O')) {
        base = 8, digit = isOctDigit, digitName = "octal digit";
        s = z.next();
      } else if (!z.atEnd() && isDigit(z.peek())) {
        s = z;
      } else {
        // A lone zero is finished here, since no digits follow it.
        return success(true, mpz_class(0), z, Diag{z.pos, {foundHere(z), expect("digit")}});
      }
      // A base prefix must be followed by one of its digits, so "0x" then "g" is a consuming
      // failure.
      if (s.atEnd() || !digit(s.peek())) return failure<mpz_class>(true, Diag{s.pos, {foundHere(s), expect(digitName)}});
    }
    State end = readDigits(s, digit);
    mpz_class value = 0;
    for (std::size_t i = s.at; i < end.at; ++i) {
      char c = s.text[i];
      // Digits above 9 count from 10 in either case: in "0x1F", 1*16+15 gives 31.
      int d = isDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
      value = value * base + d;
    }
    if (negative) value = -value;
    return success(true, value, end, Diag{end.pos, {foundHere(end), expect(digitName)}});
  };
  // The label applies only when nothing was consumed; then it replaces the token's expectations
  // with "integer".
  return label(lexeme(core), "integer");
}

// ---- Grammar ---------------------------------------------------------------------

template <class T>
List<T> listOf(const std::vector<const T*>& v) {
  return mkList<T>(v);
}

using ExprP = const Expr*;
using StmtP = const Stmt*;
using VarP = const Var*;
using ProcP = const Proc*;
using ProgP = const Program*;

// Recursive rules are fields that the constructor fills in last, and they are reached through lazy
// pointers. Closures capture this and those field addresses, so a Grammar must stay at the address
// where it was built.
struct Grammar {
  Parser<Unit> semi = punct(';'), comma = punct(','), colon = punct(':');

  Parser<ExprP> exprRule, termRule;
  Parser<StmtP> stmtRule;
  Parser<std::vector<StmtP>> stmtsRule;
  Parser<const ConcProgram*> cprog;
  Parser<ProgP> progRule, seqProg;

  template <class T>
  Parser<T> parens(Parser<T> p) {
    return then(punct('('), thenSkip(p, punct(')')));
  }
  template <class T>
  Parser<T> braces(Parser<T> p) {
    return then(punct('{'), thenSkip(p, punct('}')));
  }
  template <class T>
  Parser<T> endSemi(Parser<T> p) {
    return thenSkip(p, semi);
  }
  template <class T>
  static Parser<T> lazy(const Parser<T>* p) {
    // Reads *p only when run, so a rule can be used before its field is assigned.
    return [p](const State& s) { return (*p)(s); };
  }

  Grammar() {
    Parser<ExprP> expr = lazy(&exprRule);
    Parser<std::vector<StmtP>> stmts = lazy(&stmtsRule);

    // Declarations.
    auto named = [](Parser<Unit> kw, auto build) {
      return then(kw, fmap(identifier(), build));
    };
    Parser<VarP> intdecl = named(keyword("int"), [](const std::string& n) { return IntDecl(intern(n)); });
    Parser<VarP> booldecl = named(keyword("bool"), [](const std::string& n) { return BoolDecl(intern(n)); });
    // "int n = 5" form; integer() allows a sign.
    Parser<VarP> intdef = then(keyword("int"), bind(identifier(), [](const std::string& n) {
                                 return then(op("="), fmap(integer(), [n](const mpz_class& v) { return IntDef(intern(n), v); }));
                               }));
    Parser<bool> boolLit = alt(then(keyword("true"), pure(true)), then(keyword("false"), pure(false)));
    Parser<VarP> booldef = then(keyword("bool"), bind(identifier(), [boolLit](const std::string& n) {
                                  return then(op("="), fmap(boolLit, [n](const bool& v) { return BoolDef(intern(n), v); }));
                                }));
    Parser<VarP> vardef = alt(intdef, booldef);
    Parser<VarP> vardecl = alt(intdecl, booldecl);
    // In "int x;", intdef reads "int x" and then fails on "=" after consuming. attempt undoes that
    // failure, so vardecl reads the text again from "int".
    Parser<VarP> vardecldef = alt(attempt(vardef), vardecl);
    Parser<VarP> voiddecl = then(keyword("void"), pure<VarP>(VoidDecl()));
    // attempt lets "void" fall back to vardecl after a consuming failure of voiddecl.
    Parser<VarP> argdecl = alt(attempt(voiddecl), vardecl);

    // Expressions.
    Parser<ExprP> call = bind(identifier(), [this, expr](const std::string& n) {
      return fmap(parens(sepBy(expr, comma)), [n](const std::vector<ExprP>& args) { return Call(intern(n), listOf(args)); });
    });
    termRule = alt(parens(expr),                                                                   //
                   attempt(call),                                                                  //
                   fmap(identifier(), [](const std::string& n) { return VarName(intern(n)); }),  //
                   then(keyword("true"), pure<ExprP>(BoolVal(true))),                             //
                   then(keyword("false"), pure<ExprP>(BoolVal(false))),                           //
                   fmap(integer(), [](const mpz_class& v) { return IntVal(v); }),                 //
                   attempt(then(keyword("??"), pure<ExprP>(IntNonDet()))),                        //
                   then(keyword("?"), pure<ExprP>(NonDet())));
    struct Level {
      const char* text;
      bool prefix;
      Binop binop;
    };
    // Each level's operands are the expressions of all levels before it, so earlier entries bind
    // tighter. For example, "a + b * c" becomes Mult(Add(a, b), c).
    const Level levels[13] = {
        {"!", true, Binop::And},   {"+", false, Binop::Add},  {"-", false, Binop::Sub}, {"*", false, Binop::Mult},
        {"/", false, Binop::Div},  {"<", false, Binop::Le},   {">", false, Binop::Ge},  {"<=", false, Binop::Leq},
        {">=", false, Binop::Geq}, {"==", false, Binop::Eq},  {"!=", false, Binop::Neq}, {"||", false, Binop::Or},
        {"&&", false, Binop::And},
    };
    Parser<ExprP> lower = lazy(&termRule);
    for (const Level& lv : levels) {
      // The prefix attempt yields whether "!" was read; only level 1 has one
      // (its binop field is unused).
      Parser<bool> prefixAttempt = lv.prefix ? then(op(lv.text), pure(true)) : nothing<bool>();
      // The empty label hides "!" from the expected list. Falling back to pure(false) makes the
      // prefix optional.
      Parser<bool> prefix = alt(label(prefixAttempt, ""), pure(false));
      // Never reads anything; it leaves only an empty expectation at each operand's end, which
      // printing drops.
      Parser<Unit> postfix = alt(label(nothing<Unit>(), ""), pure(Unit{}));
      // Because op("!") refuses a following operator character, "!!a" is not read as two prefixes.
      Parser<ExprP> operand = bind(prefix, [lower, postfix](const bool& negate) {
        return bind(lower, [postfix, negate](const ExprP& x) {
          return then(postfix, pure<ExprP>(negate ? Unary(Unop::Not, x) : x));
        });
      });
      auto chainOp = std::make_shared<std::function<Parser<ExprP>(ExprP)>>();
      Parser<Unit> opToken = lv.prefix ? Parser<Unit>() : op(lv.text);
      Binop binop = lv.binop;
      bool leftAssoc = !lv.prefix;
      std::weak_ptr<std::function<Parser<ExprP>(ExprP)>> self = chainOp;
      // The left-associative chain after x: one more operator and operand.
      *chainOp = [leftAssoc, opToken, operand, binop, self](ExprP x) -> Parser<ExprP> {
        // The prefix level has no binary operator, so its chain never reads.
        if (!leftAssoc) return nothing<ExprP>();
        auto again = self.lock();
        // Reads one operator and operand, builds the node, then tries for more. For "a - b - c",
        // this gives Sub(Sub(a, b), c). If the operator is read but the operand fails, as in "a +
        // ;", the failure is consuming.
        return then(opToken, bind(operand, [binop, x, again](const ExprP& y) {
                      ExprP v = Binary(binop, x, y);
                      return alt((*again)(v), pure(v));
                    }));
      };
      lower = bind(operand, [chainOp](const ExprP& x) {
        // After an operand with no operator, the leftover expectations become "operator". The
        // nothing branches add only empty expectations.
        return label(alt(nothing<ExprP>(), (*chainOp)(x), nothing<ExprP>(), pure(x)), "operator");
      });
    }
    // The label applies only to outcomes that consumed nothing, such as a statement that starts
    // with no expression at all.
    exprRule = label(lower, "expression");

    // Statements.
    Parser<StmtP> ass = bind(identifier(), [expr](const std::string& n) {
      return then(op("="), fmap(expr, [n](const ExprP& e) { return Assign(intern(n), e); }));
    });
    Parser<StmtP> retstmt = then(keyword("return"), fmap(expr, [](const ExprP& e) { return Ret(e); }));
    Parser<StmtP> assume = then(keyword("assume"), fmap(parens(expr), [](const ExprP& e) { return Assume(e); }));
    Parser<StmtP> assrt = then(keyword("assert"), fmap(parens(expr), [](const ExprP& e) { return Assert(e); }));
    Parser<StmtP> ifstmt = then(keyword("if"), bind(parens(expr), [this, stmts](const ExprP& c) {
                                  return bind(braces(stmts), [this, stmts, c](const std::vector<StmtP>& t) {
                                    return then(keyword("else"), fmap(braces(stmts), [c, t](const std::vector<StmtP>& e) {
                                                  return If(c, listOf(t), listOf(e));
                                                }));
                                  });
                                }));
    // An if without else gets a single Nop as its else branch.
    Parser<StmtP> ifstmt_ = then(keyword("if"), bind(parens(expr), [this, stmts](const ExprP& c) {
                                   return fmap(braces(stmts), [c](const std::vector<StmtP>& t) {
                                     return If(c, listOf(t), listOf(std::vector<StmtP>{Nop()}));
                                   });
                                 }));
    Parser<StmtP> atomicstmt = then(keyword("atomic"), fmap(braces(stmts), [](const std::vector<StmtP>& b) { return Atomic(listOf(b)); }));
    Parser<StmtP> whilestmt = then(keyword("while"), bind(parens(expr), [this, stmts](const ExprP& c) {
                                     return fmap(braces(stmts), [c](const std::vector<StmtP>& b) { return While(c, listOf(b)); });
                                   }));
    // In "x = 1;", the expression rule reads "x" and then fails on ';' after consuming. attempt
    // undoes this, so the assignment rule reads the text again. attempt(ifstmt) likewise lets an
    // if without else be read a second time by ifstmt_.
    stmtRule = alt(endSemi(then(keyword("nop"), pure<StmtP>(Nop()))),                       //
                   attempt(endSemi(fmap(expr, [](const ExprP& e) { return Exp(e); }))),  //
                   endSemi(ass), endSemi(retstmt), endSemi(assume), endSemi(assrt),          //
                   attempt(ifstmt), ifstmt_, atomicstmt, whilestmt);
    // A brace block must hold at least one statement.
    stmtsRule = many1(lazy(&stmtRule));

    // Procedures and blocks.
    Parser<std::string> proctype = alt(then(keyword("bool"), pure<std::string>("bool")),
                                       then(keyword("int"), pure<std::string>("int")),
                                       then(keyword("void"), pure<std::string>("void")));
    using Body = std::pair<std::vector<VarP>, std::vector<StmtP>>;
    // No attempt here: a local declaration that fails part way fails the whole body. All locals
    // come before the first statement.
    Parser<Body> procbody = bind(many(endSemi(vardecldef)), [stmts](const std::vector<VarP>& locals) {
      return fmap(stmts, [locals](const std::vector<StmtP>& ss) { return Body{locals, ss}; });
    });
    Parser<ProcP> proc = bind(proctype, [this, argdecl, procbody](const std::string& type) {
      return bind(identifier(), [this, argdecl, procbody, type](const std::string& name) {
        return bind(parens(sepBy(argdecl, comma)), [this, procbody, type, name](const std::vector<VarP>& params) {
          return fmap(braces(procbody), [type, name, params](const Body& b) {
            return mkProc(intern(type), intern(name), listOf(params), listOf(b.first), listOf(b.second));
          });
        });
      });
    });
    // Each declaration that fails part way is undone, so the repetition stops there and the next
    // rule starts from the same text.
    Parser<std::vector<VarP>> decls = many(attempt(endSemi(vardecldef)));
    progRule = then(keyword("program"), bind(identifier(), [this, decls, proc](const std::string& name) {
                      return then(colon, bind(decls, [proc, name](const std::vector<VarP>& ds) {
                                    return fmap(many1(proc), [name, ds](const std::vector<ProcP>& ps) {
                                      // The block's entry is the name of its first procedure.
                                      return Prog(intern(name), ps.front()->name, listOf(ds), listOf(ps));
                                    });
                                  }));
                    }));
    Parser<Unit> end = endOfInput;
    // Shared declarations, then one or more program blocks, then the end of input. The whole
    // program takes the name of its first block.
    cprog = thenSkip(bind(decls, [this](const std::vector<VarP>& shared) {
                       return fmap(many1(progRule), [shared](const std::vector<ProgP>& ps) {
                         return CProg(ps.front()->name, listOf(shared), listOf(ps));
                       });
                     }),
                     end);
    // Exactly one block, followed by the end of input.
    seqProg = thenSkip(progRule, end);
  }
};

// ---- Printing a diagnosis ------------------------------------------------------

inline std::string joinTexts(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const auto& t : texts)
    if (!t.empty() && std::find(kept.begin(), kept.end(), t) == kept.end()) kept.push_back(t);
  if (kept.empty()) return "";
  std::string out = kept[0];
  for (std::size_t i = 1; i + 1 < kept.size(); ++i) out += ", " + kept[i];
  // Three texts a, b and c join as "a, b or c"; a single text stands alone.
  if (kept.size() > 1) out += " or " + kept.back();
  return out;
}

inline std::string printDiag(std::string_view sourceName, const Diag& d) {
  std::string out = "\"" + std::string(sourceName) + "\" (line " + std::to_string(d.pos.line) + ", column " +
                    std::to_string(d.pos.col) + "):";
  // Nothing follows the colon here; in every other case each line starts on a line of its own.
  if (d.msgs.empty()) return out + "unknown parse error";
  std::vector<std::string> found, unexpected, expected, plain;
  for (const Msg& m : d.msgs) {
    switch (m.kind) {
      case MsgKind::Found: found.push_back(m.text); break;
      case MsgKind::Unexpected: unexpected.push_back(m.text); break;
      case MsgKind::Expect: expected.push_back(m.text); break;
      case MsgKind::Plain: plain.push_back(m.text); break;
    }
  }
  std::vector<std::string> lines;
  // A Found message is printed only when there is no explicit Unexpected message, and only the
  // first one is used.
  if (unexpected.empty() && !found.empty())
    lines.push_back("unexpected " + (found[0].empty() ? std::string("end of input") : found[0]));
  if (std::string t = joinTexts(unexpected); !t.empty()) lines.push_back("unexpected " + t);
  if (std::string t = joinTexts(expected); !t.empty()) lines.push_back("expecting " + t);
  if (std::string t = joinTexts(plain); !t.empty()) lines.push_back(t);
  // Keeps only the first of any identical lines.
  std::vector<std::string> shown;
  for (const auto& l : lines)
    if (std::find(shown.begin(), shown.end(), l) == shown.end()) shown.push_back(l);
  for (const auto& l : shown) out += "\n" + l;
  return out;
}

// The outcome of a start rule on a text: the program, or the printed
// diagnosis (without its final line break).
template <class T>
struct Outcome {
  const T* program = nullptr;
  std::string diagnosis;
};

inline const Grammar& grammar() {
  // Allocated once and never destroyed or moved, so the addresses captured by the rules stay
  // valid.
  static const Grammar* g = new Grammar();  // built once and reused
  return *g;
}

template <class T>
Outcome<T> parseWith(const Parser<const T*>& rule, std::string_view sourceName, std::string_view text) {
  Reply<const T*> r = rule(State{text, 0, Pos{}});
  if (r.ok) return {*r.value, ""};
  return {nullptr, printDiag(sourceName, r.diag)};
}

// With the start rule `cprog`, and with `prog`.
inline Outcome<ConcProgram> parseReference(std::string_view sourceName, std::string_view text) {
  return parseWith(grammar().cprog, sourceName, text);
}
inline Outcome<Program> parseReferenceSequential(std::string_view sourceName, std::string_view text) {
  return parseWith(grammar().seqProg, sourceName, text);
}

}  // namespace quorvel::reftest
