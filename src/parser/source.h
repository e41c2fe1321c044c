// The source text as the lexer sees it: code points decoded in the locale's
// encoding, with the original bytes kept for the names the parser builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Stands after the last code point, so lookahead never needs a bounds test.
inline constexpr char32_t kEndOfInput = 0xFFFFFFFF;

class Source {
 public:
  // Decodes bytes in the locale's encoding (LC_CTYPE). Throws FileFailure
  // (operation "decode") naming `name` when the bytes are not text.
  Source(std::string_view name, std::string_view bytes);

  std::string_view name() const { return name_; }
  std::size_t size() const { return size_; }
  // Code points followed by kEndOfInput.
  const char32_t* text() const { return text_.data(); }
  // The original bytes of code points [from, to), stored for the whole run.
  std::string_view bytes(std::size_t from, std::size_t to) const {
    return bytes_.substr(byteAt(from), byteAt(to) - byteAt(from));
  }

  struct LineColumn {
    std::int64_t line;
    std::int64_t column;
  };
  // Line and column of code point index `at`: tab stops at 8k+1, a line feed
  // starts a new line, every other character is one column.
  LineColumn position(std::size_t at) const;

 private:
  std::size_t byteAt(std::size_t i) const { return offsets_.empty() ? i : offsets_[i]; }

  std::string name_;
  std::string_view bytes_;
  std::size_t size_ = 0;
  std::vector<char32_t> text_;
  std::vector<std::size_t> offsets_;  // empty when every code point is one byte
};

// Character classes of the token layer. Letters follow the locale's Unicode
// classification; digits are 0-9 only; white space is the ASCII layout
// characters and the Unicode space separators (the no-break space among them).
inline bool isDigitCh(char32_t c) { return c >= '0' && c <= '9'; }
bool isWideLetterCh(char32_t c);
inline bool isLetterCh(char32_t c) {
  if (c < 128) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return isWideLetterCh(c);
}
inline bool isSpaceCh(char32_t c) {
  if (c < 128) return c == ' ' || (c >= '\t' && c <= '\r');
  return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}
inline bool isIdentLetterCh(char32_t c) { return isDigitCh(c) || c == '_' || isLetterCh(c); }
inline bool isOpLetterCh(char32_t c) {
  switch (c) {
    case '!': case '&': case '|': case '=': case '<': case '>': case '*': case '/': case '-': case '+':
      return true;
    default:
      return false;
  }
}

}  // namespace quorvel
