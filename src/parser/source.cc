#include "parser/source.h"

#include <langinfo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "base/failure.h"
#include "model/repr.h"

namespace quorvel {

namespace {

// True when, in the current locale, every ASCII byte stands for itself and
// no shift state can change that, so ASCII text needs no decoding call.
bool asciiIsItself() {
  if (MB_CUR_MAX != 1 && std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) return false;
  for (int b = 1; b < 128; ++b) {
    char c = static_cast<char>(b);
    wchar_t wc = 0;
    std::mbstate_t st{};
    if (std::mbrtowc(&wc, &c, 1, &st) != 1 || wc != static_cast<wchar_t>(b)) return false;
  }
  return true;
}

[[noreturn]] void undecodable(const std::string& name) {
  throw FileFailure{name, "decode", "invalid argument", "invalid byte sequence"};
}

}  // namespace

bool isWideLetterCh(char32_t c) {
  if (c == kEndOfInput) return false;
  return std::iswalpha(static_cast<wint_t>(c)) != 0;
}

namespace {

Source::InArena copied(std::string_view bytes) {
  char* room = arenaRoom(bytes.size() + 1);
  if (!bytes.empty()) std::memcpy(room, bytes.data(), bytes.size());
  return {room, bytes.size()};
}

}  // namespace

Source::Source(std::string_view name, std::string_view bytes) : Source(name, copied(bytes)) {}

Source::Source(std::string_view name, InArena text) : name_(name), bytes_(text.bytes, text.size) {
  text.bytes[text.size] = static_cast<char>(kNarrowEnd);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
  const std::size_t n = bytes_.size();
  const bool fast = asciiIsItself();
  bool allAscii = fast;
  // Eight bytes at a time: a large input is read here once in full.
  std::size_t i = 0;
  for (; allAscii && i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, b + i, 8);
    allAscii = (word & 0x8080808080808080u) == 0;
  }
  for (; allAscii && i < n; ++i) allAscii = b[i] < 128;
  if (allAscii) {
    size_ = n;
    return;
  }
  wide_.reserve(n + 1);
  offsets_.reserve(n + 1);
  std::mbstate_t st{};
  i = 0;
  while (i < n) {
    offsets_.push_back(i);
    if (fast && b[i] < 128) {  // also NUL, which mbrtowc reports as length 0
      wide_.push_back(b[i]);
      ++i;
      continue;
    }
    wchar_t wc = 0;
    std::size_t r = std::mbrtowc(&wc, bytes_.data() + i, n - i, &st);
    if (r == static_cast<std::size_t>(-1) || r == static_cast<std::size_t>(-2)) undecodable(name_);
    if (r == 0) r = 1;  // the NUL character
    wide_.push_back(static_cast<char32_t>(wc));
    i += r;
  }
  offsets_.push_back(n);
  size_ = wide_.size();
  wide_.push_back(kEndOfInput);
}

Source::LineColumn Source::position(std::size_t at) const {
  LineColumn p{1, 1};
  for (std::size_t i = 0; i < at && i < size_; ++i) {
    const char32_t c = this->at(i);
    if (c == '\n') {
      ++p.line;
      p.column = 1;
    } else if (c == '\t') {
      p.column += 8 - (p.column - 1) % 8;
    } else {
      ++p.column;
    }
  }
  return p;
}

}  // namespace quorvel
