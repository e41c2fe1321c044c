// Recursive descent over the decoded source that behaves as the combinator
// grammar does: ordered choice that commits once input is consumed,
// backtracking only where the grammar marks it, and diagnoses merged by the
// furthest position.
//
// Every rule returns one of four outcomes and leaves its diagnosis in err_.
// The grammar is instantiated twice: without diagnoses (Parser<false>), which
// parses every valid file, and with them (Parser<true>), which runs only
// when the first pass failed, to describe the failure. Diagnoses never steer
// the parse, so both passes accept the same texts; the second reads again
// only the rule whose failure ended the first, when that is known.
#include "parser/grammar.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/large_stack.h"
#include "parser/diagnosis.h"

namespace quorvel {

namespace {

// Outcome of a parse step: bit 0 set when input was consumed, bit 1 when it
// succeeded.
enum St : std::uint8_t { EErr = 0, CErr = 1, EOk = 2, COk = 3 };
constexpr bool consumed(St s) { return (s & 1) != 0; }
constexpr bool succeeded(St s) { return (s & 2) != 0; }

struct Word {
  std::string_view text;
  std::string_view quoted;       // the word between double quotes
  std::string_view endOf;        // what a continuing character refuses
  std::string_view reservedMsg;  // the refusal of the word as an identifier
};
#define QUORVEL_WORD(w) \
  Word { w, "\"" w "\"", "end of \"" w "\"", "reserved word \"" w "\"" }

constexpr Word kTrue = QUORVEL_WORD("true"), kFalse = QUORVEL_WORD("false"), kNop = QUORVEL_WORD("nop"),
               kVoid = QUORVEL_WORD("void"), kProgram = QUORVEL_WORD("program"), kIf = QUORVEL_WORD("if"),
               kElse = QUORVEL_WORD("else"), kBool = QUORVEL_WORD("bool"), kInt = QUORVEL_WORD("int"),
               kReturn = QUORVEL_WORD("return"), kWhile = QUORVEL_WORD("while"),
               kAssume = QUORVEL_WORD("assume"), kAssert = QUORVEL_WORD("assert"), kQ = QUORVEL_WORD("?"),
               kQQ = QUORVEL_WORD("??"), kAtomic = QUORVEL_WORD("atomic");
constexpr Word kNot = QUORVEL_WORD("!"), kAssignOp = QUORVEL_WORD("=");

// Binary levels 2 to 13, tightest first; level 1 is the prefix "!".
struct Level {
  Word op;
  Binop binop;
};
constexpr Level kLevels[14] = {
    {},
    {},
    {QUORVEL_WORD("+"), Binop::Add},
    {QUORVEL_WORD("-"), Binop::Sub},
    {QUORVEL_WORD("*"), Binop::Mult},
    {QUORVEL_WORD("/"), Binop::Div},
    {QUORVEL_WORD("<"), Binop::Le},
    {QUORVEL_WORD(">"), Binop::Ge},
    {QUORVEL_WORD("<="), Binop::Leq},
    {QUORVEL_WORD(">="), Binop::Geq},
    {QUORVEL_WORD("=="), Binop::Eq},
    {QUORVEL_WORD("!="), Binop::Neq},
    {QUORVEL_WORD("||"), Binop::Or},
    {QUORVEL_WORD("&&"), Binop::And},
};
constexpr int kTopLevel = 13;

struct TooDeep {
  enum class What {
    Brackets,    // more than the bracket limit
    Stack,       // stopped by the stack, below the bracket limit
    Expression,  // an expression deeper than the expression limit
  };
  What what;
  std::size_t pos;    // the refused bracket, or the operator or call
  std::size_t open;   // brackets open before the refused one
  std::size_t limit;  // the limit in force, for Brackets and Expression
};

// The nesting this thread's stack allows, looked up once per pass.
struct Limits {
  std::size_t brackets;
  std::uint32_t expression;
  // The lowest stack address the parser may use, keeping room for one more
  // nesting level and the unwinding: a quarter of a small stack, 1 MiB of
  // a larger one; 0 when unknown.
  std::uintptr_t floor;
};

Limits limitsHere() {
  const ThreadStack stack = currentStack();
  const std::size_t reserve = std::min(std::size_t{1} << 20, stack.bytes / 4);
  return {depthLimitFor(kMaxNesting, stack.bytes),
          static_cast<std::uint32_t>(depthLimitFor(kMaxExprDepth, stack.bytes)),
          stack.low == 0 ? 0 : stack.low + reserve};
}

struct NoDiagnosis {};

// The character classes of the token layer for narrow text, one table look-up
// each.
enum : std::uint8_t { kLetterByte = 1, kIdentByte = 2, kSpaceByte = 4, kOpByte = 8, kReservedStart = 16 };
constexpr auto kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 'a' + 'A'] = kLetterByte | kIdentByte;
  for (int c = '0'; c <= '9'; ++c) t[c] = kIdentByte;
  t['_'] = kIdentByte;
  for (unsigned char c : std::string_view(" \t\n\v\f\r")) t[c] = kSpaceByte;
  for (unsigned char c : std::string_view("!&|=<>*/-+")) t[c] = kOpByte;
  for (unsigned char c : std::string_view("abefinprtvw")) t[c] |= kReservedStart;
  return t;
}();

// Entries pushed on a scratch stack by one rule; popped when the rule ends,
// so nested lists share one vector without allocating per list.
template <class T>
class Mark {
 public:
  explicit Mark(std::vector<const T*>& v) : v_(v), at_(v.size()) {}
  Mark(const Mark&) = delete;
  Mark& operator=(const Mark&) = delete;
  ~Mark() { v_.resize(at_); }
  List<T> list() const { return mkList<T>(std::span<const T* const>(v_.data() + at_, v_.size() - at_)); }

 private:
  std::vector<const T*>& v_;
  std::size_t at_;
};

#define QUORVEL_DIAG(...)         \
  do {                            \
    if constexpr (D) __VA_ARGS__; \
  } while (0)
// Sequence step: on failure the enclosing rule fails as the sequence does.
#define QUORVEL_STEP(q, e)                 \
  do {                                     \
    if (!step((q), (e))) return fail((q)); \
  } while (0)
// Ordered-choice alternative: returns unless it failed without consuming.
#define QUORVEL_ALT(a, e)                \
  do {                                   \
    St alt_ = (e);                       \
    if (decided((a), alt_)) return alt_; \
  } while (0)

// D: keep diagnoses. Ch: the character type of the text (unsigned char for
// ASCII text, char32_t otherwise).
template <bool D, class Ch>
class Parser {
  using Dg = std::conditional_t<D, Diagnosis, NoDiagnosis>;
  static constexpr bool kNarrow = sizeof(Ch) == 1;

 public:
  explicit Parser(const Source& src) : src_(src), c_(text(src)), n_(src.size()), limits_(limitsHere()) {}

  St start(const ConcProgram*& out) {
    pos_ = 0;
    depth_ = 0;
    return cprog(out);
  }
  St start(const Program*& out) {
    pos_ = 0;
    depth_ = 0;
    return seqProg(out);
  }
  const Dg& diagnosis() const { return err_; }

  // Where the pass without diagnoses saw the innermost statement, a
  // procedure or a block fail after consuming. Only the else attempt of an
  // "if" backtracks over statements (and forgets what failed in it), so such
  // a failure is the failure of the whole parse, with that rule's own
  // diagnosis: the pass with diagnoses need only read that rule again.
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Culprits {
    std::size_t stmt = kNone, proc = kNone, prog = kNone;
  };
  const Culprits& culprits() const { return culprits_; }
  enum class Rule { Stmt, Proc, Prog };
  St again(Rule rule, std::size_t at) {
    pos_ = at;
    depth_ = 0;
    if (rule == Rule::Stmt) {
      const Stmt* s = nullptr;
      return stmt(s);
    }
    if (rule == Rule::Proc) {
      const Proc* p = nullptr;
      return proc(p);
    }
    const Program* p = nullptr;
    return prog(p);
  }

 private:
  // ---- combinator plumbing ------------------------------------------------

  // A sequence in progress: whether it consumed, and what its last step left.
  struct Seq {
    bool consumed = false;
    [[no_unique_address]] Dg left{};
  };
  bool step(Seq& q, St s) {
    if (consumed(s))
      q.consumed = true;
    else
      QUORVEL_DIAG(mergeEarlier(q.left, err_));
    if (!succeeded(s)) return false;
    QUORVEL_DIAG(std::swap(q.left, err_));
    return true;
  }
  St fail(const Seq& q) const { return q.consumed ? CErr : EErr; }
  St done(Seq& q) {
    QUORVEL_DIAG(std::swap(err_, q.left));
    return q.consumed ? COk : EOk;
  }

  // An ordered choice in progress: its start and the diagnoses of the
  // alternatives that failed without consuming.
  struct Alt {
    std::size_t start;
    [[no_unique_address]] Dg acc{};
  };
  bool decided(Alt& a, St s) {
    if (s == EErr) {
      QUORVEL_DIAG(mergeLater(a.acc, err_));
      pos_ = a.start;
      return false;
    }
    if (s == EOk) QUORVEL_DIAG(mergeEarlier(a.acc, err_));
    return true;
  }
  St exhausted(Alt& a) {
    QUORVEL_DIAG(std::swap(err_, a.acc));
    return EErr;
  }

  // Backtracking mark.
  St attempt(St s, std::size_t start) {
    if (s != CErr) return s;
    pos_ = start;
    return EErr;
  }

  // Zero or more: ends at the first failure without consuming, leaving that
  // attempt's diagnosis alone.
  template <class F>
  St many(F&& item) {
    bool any = false;
    for (;;) {
      const std::size_t start = pos_;
      const St s = item();
      if (s == COk) {
        any = true;
        continue;
      }
      if (s == CErr) return CErr;
      pos_ = start;  // every repeated rule consumes, so this is a failure
      return any ? COk : EOk;
    }
  }

  template <class F>
  St noting(std::size_t& culprit, F&& rule) {
    const std::size_t at = pos_;
    const St s = rule();
    if constexpr (!D)
      if (s == CErr && culprit == kNone) culprit = at;
    return s;
  }

  template <class F>
  St endSemi(F&& p) {
    Seq q;
    QUORVEL_STEP(q, p());
    QUORVEL_STEP(q, sym(';', "\";\""));
    return done(q);
  }

  template <class... M>
  void set(std::size_t at, M... msgs) {
    if constexpr (D) setDiag(err_, at, msgs...);
  }
  void label(std::string_view l) { QUORVEL_DIAG(relabel(err_, l)); }
  bool hasMessages() const {
    if constexpr (D)
      return !err_.empty();
    else
      return false;
  }
  // The two copies a rule tried twice leaves (the choice merges them).
  void doubled() { QUORVEL_DIAG(mergeSelf(err_)); }

  // One more open bracket; `at` is where it stands.
  class Nest {
   public:
    Nest(Parser& p, std::size_t at) : p_(p) {
      if (p_.depth_ >= p_.limits_.brackets)
        throw TooDeep{TooDeep::What::Brackets, at, p_.depth_, p_.limits_.brackets};
      // A build whose frames are larger than usual, or a caller that has
      // used much of the stack already, may run out before the count does.
      if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < p_.limits_.floor)
        throw TooDeep{TooDeep::What::Stack, at, p_.depth_, p_.limits_.brackets};
      ++p_.depth_;
    }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    ~Nest() { --p_.depth_; }

   private:
    Parser& p_;
  };

  // A node of an expression; `at` is where its operator or call begins. Both
  // passes build the same nodes in the same order, so they refuse the same
  // one.
  const Expr* bounded(const Expr* e, std::size_t at) const {
    if (e->depth > limits_.expression) throw TooDeep{TooDeep::What::Expression, at, 0, limits_.expression};
    return e;
  }

  // ---- characters ---------------------------------------------------------

  static const Ch* text(const Source& src) {
    if constexpr (kNarrow)
      return src.narrowText();
    else
      return src.wideText();
  }
  // In narrow text every character is ASCII, and the end mark is none.
  static bool letter(Ch c) {
    if constexpr (kNarrow) return (kByteClass[c] & kLetterByte) != 0;
    return isLetterCh(c);
  }
  static bool identLetter(Ch c) {
    if constexpr (kNarrow) return (kByteClass[c] & kIdentByte) != 0;
    return isDigitCh(c) || c == '_' || isLetterCh(c);
  }
  static bool space(Ch c) {
    if constexpr (kNarrow) return (kByteClass[c] & kSpaceByte) != 0;
    return isSpaceCh(c);
  }
  static bool opLetter(Ch c) {
    if constexpr (kNarrow) return (kByteClass[c] & kOpByte) != 0;
    return isOpLetterCh(c);
  }
  // The character at i as diagnoses name it.
  char32_t at(std::size_t i) const { return i >= n_ ? kEndOfInput : static_cast<char32_t>(c_[i]); }

  // ---- tokens ---------------------------------------------------------------

  // White space and comments behind a token. Comments nest; the nesting is
  // counted, not recursed, so any depth is fine.
  [[gnu::always_inline]] St ws() {
    if constexpr (!D) {
      // Most tokens are followed by nothing or by one space.
      const std::size_t p = pos_;
      if (c_[p] == ' ') {
        const Ch c = c_[p + 1];
        if (!space(c) && c != '/') {
          pos_ = p + 1;
          return COk;
        }
      } else if (!space(c_[p]) && c_[p] != '/') {
        return EOk;
      }
    }
    return spaces();
  }
  [[gnu::noinline]] St spaces() {
    const std::size_t start = pos_;
    std::size_t p = pos_;
    for (;;) {
      const Ch c = c_[p];
#ifdef __SSE2__
      if constexpr (kNarrow) {
        if (space(c) && p + 16 <= n_) {
          const unsigned others = outside16(p, false);
          const std::size_t run = others != 0 ? static_cast<std::size_t>(__builtin_ctz(others)) : 16;
          if (run > 0) {
            p += run;
            continue;
          }
        }
      }
#endif
      if (space(c)) {
        ++p;
        continue;
      }
      if (c == '/' && c_[p + 1] == '*') {
        std::size_t depth = 1;
        p += 2;
        while (depth > 0) {
          if (p >= n_) {
            pos_ = n_;
            set(n_, foundMsg(kEndOfInput), expectMsg("end of comment"));
            return CErr;
          }
          if (c_[p] == '*' && c_[p + 1] == '/') {
            p += 2;
            --depth;
          } else if (c_[p] == '/' && c_[p + 1] == '*') {
            p += 2;
            ++depth;
          } else {
            ++p;
          }
        }
        continue;
      }
      break;
    }
    pos_ = p;
    set(p, foundMsg(at(p)), expectMsg(""));
    return p != start ? COk : EOk;
  }

  // The white space behind a token that consumed; `left` is what the token
  // itself leaves at the position behind it.
  [[gnu::always_inline]] St lexeme(Dg&& left) {
    const St s = ws();
    if (s == CErr) return CErr;
    if (s == EOk) QUORVEL_DIAG(mergeEarlier(left, err_));
    return COk;
  }

  St sym(char ch, std::string_view quoted) {
    if (c_[pos_] != static_cast<char32_t>(ch)) {
      set(pos_, foundMsg(at(pos_)), expectMsg(quoted));
      return EErr;
    }
    ++pos_;
    return lexeme(Dg{});
  }

  // A keyword (continuing characters: identifier letters) or an operator
  // (continuing characters: operator letters).
  template <bool Keyword>
  St word(const Word& w) {
    const std::size_t p = pos_;
    const std::size_t len = w.text.size();
    for (std::size_t i = 0; i < len; ++i) {
      if (c_[p + i] != static_cast<unsigned char>(w.text[i])) {
        set(p, foundMsg(at(p + i)), expectMsg(w.quoted));
        return EErr;
      }
    }
    const std::size_t q = p + len;
    if (Keyword ? identLetter(c_[q]) : opLetter(c_[q])) {
      set(q + 1, unexpectedChar(at(q)), expectMsg(w.endOf));
      return EErr;
    }
    pos_ = q;
    Dg left{};
    QUORVEL_DIAG(setDiag(left, q, foundMsg(at(q)), expectMsg(w.endOf)));
    return lexeme(std::move(left));
  }
  St keyword(const Word& w) { return word<true>(w); }
  St op(const Word& w) { return word<false>(w); }

  // The reserved word that the identifier letters [p, q) spell, if any: the
  // length and one or two letters pick the only candidate.
  [[gnu::always_inline]] const Word* reservedWord(std::size_t p, std::size_t q) const {
    const Ch* s = c_ + p;
    if (s[0] >= 128 || (kByteClass[s[0]] & kReservedStart) == 0) return nullptr;
    const Word* w = nullptr;
    switch (q - p) {
      case 2: w = &kIf; break;
      case 3: w = s[0] == 'n' ? &kNop : &kInt; break;
      case 4: w = s[0] == 't' ? &kTrue : s[0] == 'v' ? &kVoid : s[0] == 'e' ? &kElse : &kBool; break;
      case 5: w = s[0] == 'f' ? &kFalse : &kWhile; break;
      case 6: w = s[0] == 'r' ? &kReturn : s[1] == 't' ? &kAtomic : s[3] == 'u' ? &kAssume : &kAssert; break;
      case 7: w = &kProgram; break;
      default: return nullptr;
    }
    for (std::size_t i = 0; i < w->text.size(); ++i)
      if (s[i] != static_cast<unsigned char>(w->text[i])) return nullptr;
    return w;
  }

  // The original bytes of characters [p, q).
  std::string_view textOf(std::size_t p, std::size_t q) const {
    if constexpr (kNarrow)
      return std::string_view(reinterpret_cast<const char*>(c_ + p), q - p);  // the bytes themselves
    else
      return src_.bytes(p, q);
  }

  // The end of the identifier letters that begin at p (a letter).
  std::size_t wordEnd(std::size_t p) const {
    ++p;
#ifdef __SSE2__
    if constexpr (kNarrow) {
      while (p + 16 <= n_) {
        const unsigned others = outside16(p, true);
        if (others != 0) return p + static_cast<std::size_t>(__builtin_ctz(others));
        p += 16;
      }
    }
#endif
    while (identLetter(c_[p])) ++p;
    return p;
  }

#ifdef __SSE2__
  // Narrow text: bit i set when character p + i is not an identifier letter
  // (ident) or not white space; the sixteen characters lie inside the text.
  // The scalar loops then go without a branch mispredicted per token.
  unsigned outside16(std::size_t p, bool ident) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c_ + p));
    auto within = [](__m128i x, char lo, char hi) {
      return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(lo - 1))),
                           _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    __m128i in;
    if (ident)
      in = _mm_or_si128(_mm_or_si128(within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'), within(v, '0', '9')),
                        _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    else
      in = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), within(v, '\t', '\r'));
    return ~static_cast<unsigned>(_mm_movemask_epi8(in)) & 0xFFFFu;
  }
#endif

  St ident(std::string_view& out) {
    const std::size_t p = pos_;
    if (!letter(c_[p])) {
      set(p, foundMsg(at(p)), expectMsg("identifier"));
      return EErr;
    }
    const std::size_t q = wordEnd(p);
    if (const Word* r = reservedWord(p, q)) {
      set(q, foundMsg(at(q)), expectMsg("letter or digit"), unexpectedMsg(r->reservedMsg));
      return EErr;
    }
    return identTail(p, q, out);
  }
  // The rest of ident, once [p, q) is known to be an identifier.
  St identTail(std::size_t p, std::size_t q, std::string_view& out) {
    out = textOf(p, q);
    pos_ = q;
    Dg left{};
    QUORVEL_DIAG(setDiag(left, q, foundMsg(at(q)), expectMsg("letter or digit")));
    return lexeme(std::move(left));
  }

  static bool isHexCh(Ch c) { return isDigitCh(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
  static bool isOctCh(Ch c) { return c >= '0' && c <= '7'; }

  // An integer literal, labelled "integer"; see number() for its value.
  St integer() {
    if constexpr (!D) {
      // Most literals: up to 18 decimal digits, without sign or leading 0.
      std::size_t p = pos_;
      if (c_[p] >= '1' && c_[p] <= '9') {
        long v = 0;
        for (; isDigitCh(c_[p]) && p - pos_ < 18; ++p) v = v * 10 + (c_[p] - '0');
        if (!isDigitCh(c_[p])) {
          numIsWord_ = true;
          numWord_ = v;
          pos_ = p;
          return lexeme(Dg{});
        }
      }
    }
    const std::size_t start = pos_;
    bool negative = false;
    Dg signLeft{};
    const char32_t c = at(pos_);
    if (c == '-' || c == '+') {
      negative = c == '-';
      ++pos_;
    } else {
      QUORVEL_DIAG(setDiag(signLeft, pos_, foundMsg(c), expectMsg("\"-\""), foundMsg(c), expectMsg("\"+\"")));
    }
    const St s = ws();
    if (s == CErr) return CErr;
    if (s == EOk) QUORVEL_DIAG(mergeEarlier(signLeft, err_));
    Dg left{};
    QUORVEL_DIAG(std::swap(left, err_));
    std::size_t p = pos_;
    if (!isDigitCh(c_[p])) {
      set(p, foundMsg(at(p)), expectMsg(""), foundMsg(at(p)), expectMsg("digit"));
      QUORVEL_DIAG(mergeEarlier(left, err_));
      if (pos_ != start) return CErr;
      label("integer");
      return EErr;
    }
    int base = 10;
    std::string_view digitName = "digit";
    std::size_t from = p;
    if (c_[p] == '0') {
      ++p;
      const Ch x = c_[p];
      if (x == 'x' || x == 'X' || x == 'o' || x == 'O') {
        const bool hex = x == 'x' || x == 'X';
        base = hex ? 16 : 8;
        digitName = hex ? "hexadecimal digit" : "octal digit";
        from = ++p;
        while (hex ? isHexCh(c_[p]) : isOctCh(c_[p])) ++p;
        if (p == from) {
          pos_ = p;
          set(p, foundMsg(at(p)), expectMsg(digitName));
          return CErr;
        }
      } else {
        from = p;
        while (isDigitCh(c_[p])) ++p;
      }
    } else {
      while (isDigitCh(c_[p])) ++p;
    }
    setNumber(textOf(from, p), base, negative);
    pos_ = p;
    Dg numLeft{};
    QUORVEL_DIAG(setDiag(numLeft, p, foundMsg(at(p)), expectMsg(digitName)));
    return lexeme(std::move(numLeft));
  }

  void setNumber(std::string_view digits, int base, bool negative) {
    numIsWord_ = base == 10 && digits.size() <= 18;
    if (numIsWord_) {
      long v = 0;
      for (char d : digits) v = v * 10 + (d - '0');
      numWord_ = negative ? -v : v;
      return;
    }
    numText_.assign(digits);
    mpz_set_str(num_.get_mpz_t(), numText_.c_str(), base);
    if (negative) mpz_neg(num_.get_mpz_t(), num_.get_mpz_t());
    numIsWord_ = num_.fits_slong_p();
    if (numIsWord_) numWord_ = num_.get_si();
  }
  // The value of the last integer literal.
  const mpz_class& number() {
    if (numIsWord_) num_ = numWord_;
    return num_;
  }

  // ---- programs and declarations -------------------------------------------

  // Zero or more of try(endSemi(vardecldef)), pushed on vars_.
  St globals() {
    return many([&] {
      const std::size_t start = pos_;
      const Var* v = nullptr;
      const St s = attempt(endSemi([&] { return vardecldef(v); }), start);
      if (s == COk) vars_.push_back(v);
      return s;
    });
  }

  St cprog(const ConcProgram*& out) {
    Mark<Var> shared(vars_);
    Seq q;
    QUORVEL_STEP(q, globals());
    Mark<Program> blocks(progs_);
    const Program* first = nullptr;
    QUORVEL_STEP(q, noting(culprits_.prog, [&] { return prog(first); }));
    progs_.push_back(first);
    const St more = many([&] {
      const Program* p = nullptr;
      const St s = noting(culprits_.prog, [&] { return prog(p); });
      if (s == COk) progs_.push_back(p);
      return s;
    });
    QUORVEL_STEP(q, more);
    QUORVEL_STEP(q, endOfInput());
    out = CProg(first->name, shared.list(), blocks.list());
    return done(q);
  }

  // `prog` as the start rule: its block, then the end of the input.
  St seqProg(const Program*& out) {
    Seq q;
    QUORVEL_STEP(q, prog(out));
    QUORVEL_STEP(q, endOfInput());
    return done(q);
  }

  // Nothing may follow the last block: a character left there is refused,
  // so that a misspelt block is never silently dropped. White space and
  // comments were skipped by the last token.
  St endOfInput() {
    if (pos_ >= n_) {
      QUORVEL_DIAG(err_.msgs.clear());
      return EOk;
    }
    set(pos_, unexpectedChar(at(pos_)), expectMsg("end of input"));
    return EErr;
  }

  St prog(const Program*& out) {
    Seq q;
    std::string_view name;
    QUORVEL_STEP(q, keyword(kProgram));
    QUORVEL_STEP(q, ident(name));
    QUORVEL_STEP(q, sym(':', "\":\""));
    Mark<Var> decls(vars_);
    QUORVEL_STEP(q, globals());
    Mark<Proc> procs(procs_);
    const Proc* first = nullptr;
    QUORVEL_STEP(q, noting(culprits_.proc, [&] { return proc(first); }));
    procs_.push_back(first);
    const St more = many([&] {
      const Proc* p = nullptr;
      const St s = noting(culprits_.proc, [&] { return proc(p); });
      if (s == COk) procs_.push_back(p);
      return s;
    });
    QUORVEL_STEP(q, more);
    out = Prog(name, first->name, decls.list(), procs.list());
    return done(q);
  }

  St proc(const Proc*& out) {
    Seq q;
    std::string_view type, name;
    QUORVEL_STEP(q, proctype(type));
    QUORVEL_STEP(q, ident(name));
    QUORVEL_STEP(q, sym('(', "\"(\""));
    Vars params;
    {
      Mark<Var> m(vars_);
      QUORVEL_STEP(q, argdecls());
      params = m.list();
    }
    QUORVEL_STEP(q, sym(')', "\")\""));
    QUORVEL_STEP(q, sym('{', "\"{\""));
    Mark<Var> locals(vars_);
    const St more = many([&] {
      const Var* v = nullptr;
      const St s = endSemi([&] { return vardecldef(v); });
      if (s == COk) vars_.push_back(v);
      return s;
    });
    QUORVEL_STEP(q, more);
    Stmts body;
    QUORVEL_STEP(q, stmts(body));
    QUORVEL_STEP(q, sym('}', "\"}\""));
    out = mkProc(type, name, params, locals.list(), body);
    return done(q);
  }

  St typeWord(std::string_view& out, const Word& w) {
    const St s = keyword(w);
    if (succeeded(s)) out = w.text;
    return s;
  }
  St proctype(std::string_view& out) {
    Alt a{pos_};
    QUORVEL_ALT(a, typeWord(out, kBool));
    QUORVEL_ALT(a, typeWord(out, kInt));
    QUORVEL_ALT(a, typeWord(out, kVoid));
    return exhausted(a);
  }

  // Zero or more argdecl separated by ",", pushed on vars_.
  St argdecls() {
    const std::size_t start = pos_;
    const Var* v = nullptr;
    const St s = argdecl(v);
    if (s == EErr) {
      pos_ = start;
      return EOk;  // the empty list, with what the first attempt left
    }
    Seq q;
    QUORVEL_STEP(q, s);
    vars_.push_back(v);
    const St more = many([&] {
      Seq r;
      const Var* w = nullptr;
      QUORVEL_STEP(r, sym(',', "\",\""));
      QUORVEL_STEP(r, argdecl(w));
      vars_.push_back(w);
      return done(r);
    });
    QUORVEL_STEP(q, more);
    return done(q);
  }

  St voidDecl(const Var*& out) {
    const St s = keyword(kVoid);
    if (succeeded(s)) out = VoidDecl();
    return s;
  }
  St argdecl(const Var*& out) {
    Alt a{pos_};
    QUORVEL_ALT(a, attempt(voidDecl(out), a.start));
    QUORVEL_ALT(a, vardecl(out));
    return exhausted(a);
  }

  St vardecldef(const Var*& out) {
    Alt a{pos_};
    QUORVEL_ALT(a, attempt(vardef(out), a.start));
    QUORVEL_ALT(a, vardecl(out));
    return exhausted(a);
  }
  St vardef(const Var*& out) {
    Alt a{pos_};
    QUORVEL_ALT(a, intdef(out));
    QUORVEL_ALT(a, booldef(out));
    return exhausted(a);
  }
  St vardecl(const Var*& out) {
    Alt a{pos_};
    QUORVEL_ALT(a, plainDecl(out, kInt));
    QUORVEL_ALT(a, plainDecl(out, kBool));
    return exhausted(a);
  }
  St intdef(const Var*& out) {
    Seq q;
    std::string_view name;
    QUORVEL_STEP(q, keyword(kInt));
    QUORVEL_STEP(q, ident(name));
    QUORVEL_STEP(q, op(kAssignOp));
    QUORVEL_STEP(q, integer());
    out = IntDef(name, number());
    return done(q);
  }
  St boolWord(bool& out, const Word& w, bool value) {
    const St s = keyword(w);
    if (succeeded(s)) out = value;
    return s;
  }
  St boolLiteral(bool& out) {
    Alt a{pos_};
    QUORVEL_ALT(a, boolWord(out, kTrue, true));
    QUORVEL_ALT(a, boolWord(out, kFalse, false));
    return exhausted(a);
  }
  St booldef(const Var*& out) {
    Seq q;
    std::string_view name;
    bool value = false;
    QUORVEL_STEP(q, keyword(kBool));
    QUORVEL_STEP(q, ident(name));
    QUORVEL_STEP(q, op(kAssignOp));
    QUORVEL_STEP(q, boolLiteral(value));
    out = BoolDef(name, value);
    return done(q);
  }
  // intdecl (kInt) and booldecl (kBool).
  St plainDecl(const Var*& out, const Word& w) {
    Seq q;
    std::string_view name;
    QUORVEL_STEP(q, keyword(w));
    QUORVEL_STEP(q, ident(name));
    out = &w == &kInt ? IntDecl(name) : BoolDecl(name);
    return done(q);
  }

  // ---- statements ----------------------------------------------------------

  St stmts(Stmts& out) {
    Mark<Stmt> m(stmts_);
    Seq q;
    const Stmt* first = nullptr;
    auto statement = [&](const Stmt*& s) { return noting(culprits_.stmt, [&] { return stmt(s); }); };
    QUORVEL_STEP(q, statement(first));
    stmts_.push_back(first);
    const St more = many([&] {
      const Stmt* s = nullptr;
      const St r = statement(s);
      if (r == COk) stmts_.push_back(s);
      return r;
    });
    QUORVEL_STEP(q, more);
    out = m.list();
    return done(q);
  }

  // braces(stmts), one level of nesting deeper.
  St block(Stmts& out) {
    Seq q;
    const std::size_t open = pos_;
    QUORVEL_STEP(q, sym('{', "\"{\""));
    Nest nest(*this, open);
    QUORVEL_STEP(q, stmts(out));
    QUORVEL_STEP(q, sym('}', "\"}\""));
    return done(q);
  }

  St stmt(const Stmt*& out) {
    if constexpr (!D) {
      // The first word picks the statement: every alternative before the
      // one picked fails there without consuming.
      const std::size_t start = pos_;
      const Ch c = c_[start];
      if (c == '}') return EErr;  // no statement begins with it
      if (letter(c)) {
        const std::size_t q = wordEnd(start);
        const Word* r = reservedWord(start, q);
        if (r == nullptr) {
          // An assignment need not first be read, and refused, as an
          // expression statement.
          if (assignmentAfter(q)) {
            Seq sq;
            std::string_view name;
            QUORVEL_STEP(sq, identTail(start, q, name));
            return assignValue(sq, name, out);
          }
          const St s = attempt(expStmt(out), start);
          return s != EErr ? s : assStmt(out);
        }
        if (r == &kNop) return nopStmt(out);
        if (r == &kReturn) return retStmt(out);
        if (r == &kAssume || r == &kAssert) return checkStmt(out, *r);
        if (r == &kIf) return ifStmt(out);
        if (r == &kAtomic) return atomicStmt(out);
        if (r == &kWhile) return whileStmt(out);
      }
    }
    Alt a{pos_};
    QUORVEL_ALT(a, nopStmt(out));
    QUORVEL_ALT(a, attempt(expStmt(out), a.start));
    QUORVEL_ALT(a, assStmt(out));
    QUORVEL_ALT(a, retStmt(out));
    QUORVEL_ALT(a, checkStmt(out, kAssume));
    QUORVEL_ALT(a, checkStmt(out, kAssert));
    QUORVEL_ALT(a, ifStmt(out));
    QUORVEL_ALT(a, atomicStmt(out));
    QUORVEL_ALT(a, whileStmt(out));
    return exhausted(a);
  }

  // Behind the identifier that ends at p: white space and the operator "=",
  // where no expression statement can go on.
  bool assignmentAfter(std::size_t p) const {
    for (;;) {
      if (space(c_[p])) {
        ++p;
      } else if (c_[p] == '/' && c_[p + 1] == '*') {
        return false;  // rare: leave it to the grammar
      } else {
        break;
      }
    }
    return c_[p] == '=' && !opLetter(c_[p + 1]);
  }

  St nopStmt(const Stmt*& out) {
    Seq q;
    QUORVEL_STEP(q, keyword(kNop));
    QUORVEL_STEP(q, sym(';', "\";\""));
    out = Nop();
    return done(q);
  }
  St expStmt(const Stmt*& out) {
    Seq q;
    const Expr* e = nullptr;
    QUORVEL_STEP(q, expr(e));
    QUORVEL_STEP(q, sym(';', "\";\""));
    out = Exp(e);
    return done(q);
  }
  St assStmt(const Stmt*& out) {
    Seq q;
    std::string_view name;
    QUORVEL_STEP(q, ident(name));
    return assignValue(q, name, out);
  }
  // What follows the target of an assignment.
  St assignValue(Seq& q, std::string_view name, const Stmt*& out) {
    const Expr* e = nullptr;
    QUORVEL_STEP(q, op(kAssignOp));
    QUORVEL_STEP(q, expr(e));
    QUORVEL_STEP(q, sym(';', "\";\""));
    out = Assign(name, e);
    return done(q);
  }
  St retStmt(const Stmt*& out) {
    Seq q;
    const Expr* e = nullptr;
    QUORVEL_STEP(q, keyword(kReturn));
    QUORVEL_STEP(q, expr(e));
    QUORVEL_STEP(q, sym(';', "\";\""));
    out = Ret(e);
    return done(q);
  }
  // assume (kAssume) and assert (kAssert).
  St checkStmt(const Stmt*& out, const Word& w) {
    Seq q;
    const Expr* e = nullptr;
    QUORVEL_STEP(q, keyword(w));
    QUORVEL_STEP(q, sym('(', "\"(\""));
    QUORVEL_STEP(q, expr(e));
    QUORVEL_STEP(q, sym(')', "\")\""));
    QUORVEL_STEP(q, sym(';', "\";\""));
    out = &w == &kAssume ? Assume(e) : Assert(e);
    return done(q);
  }

  // The alternatives try(ifstmt) and ifstmt_ together. Both begin with
  // "if (c) { ... }"; reading that once keeps nested ifs linear. What the
  // pair gives: a failure there is theirs (listed twice when nothing was
  // consumed); then "else { ... }" is tried, and if that fails in any way the
  // backtracked ifstmt is dropped for ifstmt_'s result, which ends behind the
  // then-block with what the then-block left.
  St ifStmt(const Stmt*& out) {
    Seq q;
    const St s = keyword(kIf);
    if (s == EErr) {
      doubled();
      return EErr;
    }
    QUORVEL_STEP(q, s);
    const Expr* cond = nullptr;
    Stmts thenList;
    QUORVEL_STEP(q, sym('(', "\"(\""));
    QUORVEL_STEP(q, expr(cond));
    QUORVEL_STEP(q, sym(')', "\")\""));
    QUORVEL_STEP(q, block(thenList));
    const std::size_t afterThen = pos_;
    const std::size_t culprit = culprits_.stmt;
    Dg thenLeft{};
    QUORVEL_DIAG(thenLeft = q.left);
    Stmts elseList;
    if (step(q, keyword(kElse)) && step(q, block(elseList))) {
      out = If(cond, thenList, elseList);
      return done(q);
    }
    pos_ = afterThen;
    culprits_.stmt = culprit;
    QUORVEL_DIAG(std::swap(err_, thenLeft));
    out = If(cond, thenList, noElse());
    return COk;
  }

  St atomicStmt(const Stmt*& out) {
    Seq q;
    Stmts body;
    QUORVEL_STEP(q, keyword(kAtomic));
    QUORVEL_STEP(q, block(body));
    out = Atomic(body);
    return done(q);
  }
  St whileStmt(const Stmt*& out) {
    Seq q;
    const Expr* cond = nullptr;
    Stmts body;
    QUORVEL_STEP(q, keyword(kWhile));
    QUORVEL_STEP(q, sym('(', "\"(\""));
    QUORVEL_STEP(q, expr(cond));
    QUORVEL_STEP(q, sym(')', "\")\""));
    QUORVEL_STEP(q, block(body));
    out = While(cond, body);
    return done(q);
  }

  // ---- expressions ---------------------------------------------------------

  St expr(const Expr*& out) {
    if constexpr (!D) return climbExpr(out);
    const St s = level(kTopLevel, out);
    if (s == EErr || (s == EOk && hasMessages())) label("expression");
    return s;
  }

  // Without diagnoses the levels are climbed instead of descended: the same
  // trees, the same input consumed and the same failures, without thirteen
  // calls per operand. An operator of level k matches exactly when the run
  // of operator characters at that point spells it, so the run decides
  // which level, if any, goes on.
  St climbExpr(const Expr*& out) {
    const St s = unary(out);
    if (!succeeded(s)) return s;
    return climb(out, kTopLevel) == CErr ? CErr : COk;
  }

  // Level 1: an optional "!" and a term.
  St unary(const Expr*& out) {
    const std::size_t start = pos_;
    const St bang = c_[start] == '!' ? op(kNot) : EErr;
    if (bang == CErr) return CErr;
    if (bang == EErr) pos_ = start;
    const Expr* t = nullptr;
    const St s = term(t);
    if (!succeeded(s)) return bang == COk ? CErr : s;
    out = bang == COk ? bounded(Unary(Unop::Not, t), start) : t;
    return COk;
  }

  // Applies to x the operators of levels 2 to maxLevel that follow.
  St climb(const Expr*& x, int maxLevel) {
    bool any = false;
    for (;;) {
      const int k = levelAt(pos_);
      if (k == 0 || k > maxLevel) return any ? COk : EOk;
      const std::size_t at = pos_;
      // The run of operator characters is the operator: op() would match.
      pos_ = at + kLevels[k].op.text.size();
      if (lexeme(Dg{}) == CErr) return CErr;
      const Expr* y = nullptr;
      if (!succeeded(unary(y))) return CErr;
      // Only an operator that binds tighter takes y first.
      const int next = levelAt(pos_);
      if (next != 0 && next < k && climb(y, k - 1) == CErr) return CErr;
      x = bounded(Binary(kLevels[k].binop, x, y), at);
      any = true;
    }
  }

  // The binary level whose operator the operator characters at p spell, or 0.
  int levelAt(std::size_t p) const {
    const Ch a = c_[p];
    if (!opLetter(a)) return 0;
    const Ch b = c_[p + 1];
    if (!opLetter(b)) {
      switch (a) {
        case '+': return 2;
        case '-': return 3;
        case '*': return 4;
        case '/': return 5;
        case '<': return 6;
        case '>': return 7;
        default: return 0;
      }
    }
    if (opLetter(c_[p + 2])) return 0;
    if (b == '=') {
      switch (a) {
        case '<': return 8;
        case '>': return 9;
        case '=': return 10;
        case '!': return 11;
        default: return 0;
      }
    }
    if (a == '|' && b == '|') return 12;
    if (a == '&' && b == '&') return 13;
    return 0;
  }

  // Level k: an operand, then (for k >= 2) the operator chain of level k.
  St level(int k, const Expr*& out) {
    Seq q;
    const Expr* x = nullptr;
    QUORVEL_STEP(q, operand(k, x));
    // Level 1 has no binary operator: its chain fails everywhere without a
    // message, and the "operator" label leaves an empty diagnosis alone.
    if (k > 1) QUORVEL_STEP(q, chain(k, x));
    out = x;
    return done(q);
  }

  // The optional prefix operator (only "!", at level 1; the empty prefix
  // table of the other levels still leaves its empty label), one expression
  // of level k - 1, and the empty postfix table.
  [[gnu::noinline]] St operand(int k, const Expr*& out) {
    Seq q;
    bool negate = false;
    const std::size_t start = pos_;
    if (k == 1) {
      St s = op(kNot);
      if (s == EErr) {
        label("");
        pos_ = start;
        s = EOk;
      }
      negate = s == COk;
      QUORVEL_STEP(q, s);
    } else {
      set(pos_, expectMsg(""));
      step(q, EOk);
    }
    const Expr* x = nullptr;
    QUORVEL_STEP(q, k == 1 ? term(x) : level(k - 1, x));
    set(pos_, expectMsg(""));
    step(q, EOk);
    out = negate ? bounded(Unary(Unop::Not, x), start) : x;
    return done(q);
  }

  // The left-associative chain of level k applied to x, labelled "operator".
  St chain(int k, const Expr*& x) {
    const Level& lv = kLevels[k];
    const std::size_t start = pos_;
    St s = op(lv.op);
    if (s == EErr) {
      // The right-associative probe and the left chain both stop at the
      // missing operator; the chain then yields x.
      doubled();
      label("operator");
      pos_ = start;
      return EOk;
    }
    Seq q;
    QUORVEL_STEP(q, s);
    for (std::size_t at = start;;) {
      const Expr* y = nullptr;
      QUORVEL_STEP(q, operand(k, y));
      x = bounded(Binary(lv.binop, x, y), at);
      at = pos_;
      s = op(lv.op);
      if (s == EErr) {
        pos_ = at;
        step(q, EOk);
        return done(q);
      }
      QUORVEL_STEP(q, s);
    }
  }

  [[gnu::noinline]] St term(const Expr*& out) {
    // Without diagnoses the first character picks the alternatives that can
    // get past it; each of the others would fail without consuming.
    if constexpr (!D) {
      const std::size_t start = pos_;
      const Ch c = c_[start];
      if (c == '(') return parensExpr(out);
      if (isDigitCh(c) || c == '-' || c == '+') return intLiteral(out);
      if (c == '?') {
        const St s = attempt(constant(out, kQQ, IntNonDet()), start);
        return s != EErr ? s : constant(out, kQ, NonDet());
      }
      if (letter(c)) {
        const std::size_t q = wordEnd(start);
        if (const Word* r = reservedWord(start, q)) {
          if (r == &kTrue) return constant(out, kTrue, BoolVal(true));
          if (r == &kFalse) return constant(out, kFalse, BoolVal(false));
          return EErr;
        }
        const std::string_view name = textOf(start, q);
        pos_ = q;  // ident, with nothing to note
        if (lexeme(Dg{}) == CErr) return CErr;
        if (c_[pos_] == '(') return callOrName(start, out);
        out = varName(name);
        return COk;
      }
    }
    return anyTerm(out);
  }
  // The alternatives of term in their order. Apart, so that term keeps a
  // small frame (nested expressions stack it once a level).
  [[gnu::noinline]] St anyTerm(const Expr*& out) {
    Alt a{pos_};
    QUORVEL_ALT(a, parensExpr(out));
    QUORVEL_ALT(a, attempt(call(out), a.start));
    QUORVEL_ALT(a, varName(out));
    QUORVEL_ALT(a, constant(out, kTrue, BoolVal(true)));
    QUORVEL_ALT(a, constant(out, kFalse, BoolVal(false)));
    QUORVEL_ALT(a, intLiteral(out));
    QUORVEL_ALT(a, attempt(constant(out, kQQ, IntNonDet()), a.start));
    QUORVEL_ALT(a, constant(out, kQ, NonDet()));
    return exhausted(a);
  }

  St parensExpr(const Expr*& out) {
    Seq q;
    const std::size_t open = pos_;
    QUORVEL_STEP(q, sym('(', "\"(\""));
    Nest nest(*this, open);
    QUORVEL_STEP(q, expr(out));
    QUORVEL_STEP(q, sym(')', "\")\""));
    return done(q);
  }

  St call(const Expr*& out) {
    Seq q;
    const std::size_t at = pos_;
    std::string_view name;
    QUORVEL_STEP(q, ident(name));
    QUORVEL_STEP(q, callArgs(at, out));
    return done(q);
  }
  // Without diagnoses, at the "(" behind the name that begins at `at`: a call
  // that fails is read again as the variable.
  [[gnu::noinline]] St callOrName(std::size_t at, const Expr*& out) {
    if (callArgs(at, out) == COk) return COk;
    // The name and its white space again: the frame, stacked once per
    // nested call, keeps no more values.
    const std::size_t end = wordEnd(at);
    pos_ = end;
    lexeme(Dg{});
    out = varName(textOf(at, end));
    return COk;
  }
  // The bracketed arguments of the call whose name begins at `at`.
  [[gnu::always_inline]] St callArgs(std::size_t at, const Expr*& out) {
    Seq q;
    const std::size_t open = pos_;
    QUORVEL_STEP(q, sym('(', "\"(\""));
    Nest nest(*this, open);
    Mark<Expr> m(exprs_);
    QUORVEL_STEP(q, arguments());
    QUORVEL_STEP(q, sym(')', "\")\""));
    out = bounded(Call(textOf(at, wordEnd(at)), m.list()), at);
    return done(q);
  }

  // Zero or more expressions separated by ",", pushed on exprs_.
  St arguments() {
    if constexpr (!D) {
      // The call has consumed its "(": whether a failure consumed does not
      // matter any more.
      for (bool first = true;; first = false) {
        const std::size_t at = pos_;
        if (!first) {
          if (c_[at] != ',') return COk;
          ++pos_;
          if (lexeme(Dg{}) == CErr) return CErr;
        }
        const Expr* e = nullptr;
        const St s = expr(e);
        if (!succeeded(s)) {
          if (!first || s == CErr) return CErr;
          pos_ = at;
          return EOk;
        }
        exprs_.push_back(e);
      }
    }
    const std::size_t start = pos_;
    const Expr* e = nullptr;
    const St s = expr(e);
    if (s == EErr) {
      pos_ = start;
      return EOk;
    }
    Seq q;
    QUORVEL_STEP(q, s);
    exprs_.push_back(e);
    const St more = many([&] {
      Seq r;
      const Expr* f = nullptr;
      QUORVEL_STEP(r, sym(',', "\",\""));
      QUORVEL_STEP(r, expr(f));
      exprs_.push_back(f);
      return done(r);
    });
    QUORVEL_STEP(q, more);
    return done(q);
  }

  St varName(const Expr*& out) {
    std::string_view name;
    const St s = ident(name);
    if (succeeded(s)) out = varName(name);
    return s;
  }
  // Uses of a name share one node while no other name takes its slot: a
  // program names few variables many times.
  const Expr* varName(std::string_view name) {
    std::size_t h = name.size();
    for (const char b : name) h = h * 31 + static_cast<unsigned char>(b);
    const Expr*& slot = names_[h % kNameSlots];
    if (slot == nullptr || !sameText(slot->name, name)) slot = VarName(name);
    return slot;
  }
  static constexpr std::size_t kNameSlots = 512;
  // For short names, quicker than a call of memcmp.
  static bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  St constant(const Expr*& out, const Word& w, const Expr* value) {
    const St s = keyword(w);
    if (succeeded(s)) out = value;
    return s;
  }
  St intLiteral(const Expr*& out) {
    const St s = integer();
    if (succeeded(s)) out = smallInt();
    return s;
  }

  // Literals of small values share one node each.
  const Expr* smallInt() {
    if (numIsWord_ && numWord_ >= kSmallMin && numWord_ <= kSmallMax) {
      const Expr*& e = smallInts_[numWord_ - kSmallMin];
      if (e == nullptr) e = IntVal(number());
      return e;
    }
    return IntVal(number());
  }
  static constexpr long kSmallMin = -128, kSmallMax = 1023;

  // ---- state ----------------------------------------------------------------

  const Source& src_;
  const Ch* c_;
  std::size_t n_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  Limits limits_;
  Culprits culprits_;
  Dg err_{};
  // The last integer literal: in numWord_ when numIsWord_, else in num_.
  bool numIsWord_ = false;
  long numWord_ = 0;
  mpz_class num_;
  const Expr* smallInts_[kSmallMax - kSmallMin + 1] = {};
  const Expr* names_[kNameSlots] = {};
  std::string numText_;
  std::vector<const Expr*> exprs_;
  std::vector<const Stmt*> stmts_;
  std::vector<const Var*> vars_;
  std::vector<const Proc*> procs_;
  std::vector<const Program*> progs_;
};

std::string refusal(const Source& src, const TooDeep& e) {
  switch (e.what) {
    case TooDeep::What::Stack:
      return formatPlain(
          src, e.pos,
          "nesting too deep: the stack holds no more than " + std::to_string(e.open) + " nested brackets");
    case TooDeep::What::Expression:
      return formatPlain(src, e.pos,
                         "expression too deep: more than " + std::to_string(e.limit) +
                             " operators and calls nested in one another");
    case TooDeep::What::Brackets:
      break;
  }
  return formatPlain(src, e.pos,
                     "nesting too deep: more than " + std::to_string(e.limit) + " nested brackets");
}

template <class T, class Ch>
ParseOutcome<T> run(const Source& src) {
  const T* value = nullptr;
  try {
    Parser<false, Ch> fast(src);
    if (succeeded(fast.start(value))) return {value, {}};
    // The first pass failed: read again, this time keeping the diagnoses,
    // only the rule that failed when that is known. Text left after the
    // last block has no such rule: then the whole file is read again.
    Parser<true, Ch> full(src);
    using Rule = typename Parser<true, Ch>::Rule;
    const auto& culprits = fast.culprits();
    const std::pair<Rule, std::size_t> tries[] = {
        {Rule::Stmt, culprits.stmt}, {Rule::Proc, culprits.proc}, {Rule::Prog, culprits.prog}};
    for (const auto& [rule, at] : tries)
      if (at != Parser<false, Ch>::kNone && full.again(rule, at) == CErr)
        return {nullptr, formatDiagnosis(src, full.diagnosis())};
    if (succeeded(full.start(value))) return {value, {}};
    return {nullptr, formatDiagnosis(src, full.diagnosis())};
  } catch (const TooDeep& e) {
    return {nullptr, refusal(src, e)};
  }
}

template <class T>
ParseOutcome<T> run(const Source& src) {
  return src.narrow() ? run<T, unsigned char>(src) : run<T, char32_t>(src);
}

template <bool D, class Ch>
ParseOutcome<ConcProgram> onePass(const Source& src) {
  const ConcProgram* value = nullptr;
  try {
    Parser<D, Ch> p(src);
    if (succeeded(p.start(value))) return {value, {}};
    if constexpr (D)
      return {nullptr, formatDiagnosis(src, p.diagnosis())};
    else
      return {nullptr, {}};
  } catch (const TooDeep& e) {
    return {nullptr, refusal(src, e)};
  }
}

}  // namespace

ParseOutcome<ConcProgram> parseConcurrent(const Source& src) { return run<ConcProgram>(src); }
ParseOutcome<Program> parseSequential(const Source& src) { return run<Program>(src); }

ParseOutcome<ConcProgram> detail::parseOnePass(const Source& src, Pass pass) {
  const bool d = pass == Pass::WithDiagnoses;
  if (src.narrow()) return d ? onePass<true, unsigned char>(src) : onePass<false, unsigned char>(src);
  return d ? onePass<true, char32_t>(src) : onePass<false, char32_t>(src);
}

}  // namespace quorvel
