// The source text as the lexer sees it: characters decoded in the locale's
// encoding, with the original bytes kept for the names the parser builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The end of the input, as a character of a diagnosis.
inline constexpr char32_t kEndOfInput = 0xFFFFFFFF;
// Stands after the last character of a narrow text: no ASCII character.
inline constexpr unsigned char kNarrowEnd = 0xFF;

class Source {
 public:
  // Decodes bytes in the locale's encoding (LC_CTYPE). Throws FileFailure
  // (operation "decode") naming `name` when the bytes are not text.
  Source(std::string_view name, std::string_view bytes);
  // The same for bytes that already lie in the arena with one free byte
  // after them, which becomes the end mark: nothing is copied.
  struct InArena {
    char* bytes;
    std::size_t size;
  };
  Source(std::string_view name, InArena text);

  std::string_view name() const { return name_; }
  std::size_t size() const { return size_; }
  // Text in which every character is one ASCII byte is read as bytes (ended
  // by kNarrowEnd); other text as code points (ended by kEndOfInput). Both
  // have one more element after the last character, so lookahead needs no
  // bounds test.
  bool narrow() const { return wide_.empty(); }
  const unsigned char* narrowText() const { return reinterpret_cast<const unsigned char*>(bytes_.data()); }
  const char32_t* wideText() const { return wide_.data(); }
  // The original bytes of characters [from, to), stored for the whole run.
  std::string_view bytes(std::size_t from, std::size_t to) const {
    return bytes_.substr(byteAt(from), byteAt(to) - byteAt(from));
  }
  // The character at index i; kEndOfInput at the end.
  char32_t at(std::size_t i) const {
    if (i >= size_) return kEndOfInput;
    return narrow() ? static_cast<char32_t>(narrowText()[i]) : wide_[i];
  }

  struct LineColumn {
    std::int64_t line;
    std::int64_t column;
  };
  // Line and column of character index `at`: tab stops at 8k+1, a line feed
  // starts a new line, every other character is one column.
  LineColumn position(std::size_t at) const;

 private:
  std::size_t byteAt(std::size_t i) const { return offsets_.empty() ? i : offsets_[i]; }

  std::string name_;
  std::string_view bytes_;  // in the arena, followed by kNarrowEnd
  std::size_t size_ = 0;
  std::vector<char32_t> wide_;
  std::vector<std::size_t> offsets_;  // byte offset of each code point, when wide
};

// Character classes of the token layer. Letters follow the locale's Unicode
// classification; digits are 0-9 only; white space is the ASCII layout
// characters and the Unicode space separators (the no-break space among them).
inline bool isDigitCh(char32_t c) { return c >= '0' && c <= '9'; }
inline bool isAsciiLetterCh(char32_t c) { return c < 128 && (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool isWideLetterCh(char32_t c);
inline bool isLetterCh(char32_t c) {
  if (c < 128) return isAsciiLetterCh(c);
  return isWideLetterCh(c);
}
inline bool isAsciiSpaceCh(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isSpaceCh(char32_t c) {
  if (c < 128) return isAsciiSpaceCh(c);
  return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}
inline bool isIdentLetterCh(char32_t c) { return isDigitCh(c) || c == '_' || isLetterCh(c); }
inline bool isOpLetterCh(char32_t c) {
  switch (c) {
    case '!':
    case '&':
    case '|':
    case '=':
    case '<':
    case '>':
    case '*':
    case '/':
    case '-':
    case '+': return true;
    default: return false;
  }
}

}  // namespace quorvel
