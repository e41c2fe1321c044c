// One buffered output stream for the writers: every printer appends pieces
// here, and the pieces go to a file descriptor (or, in tests, a string) in
// blocks. No printer builds the text of a statement or a file as a string.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

class Writer {
 public:
  // Appends to *sink (for tests and small texts).
  explicit Writer(std::string* sink);
  // Writes to fd; path names the file in failure reports.
  Writer(int fd, std::string path);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  Writer& put(std::string_view text);
  Writer& put(char c);
  Writer& put(const mpz_class& value);  // decimal, "-" in front when negative
  Writer& putInt(std::int64_t value);
  Writer& indent(std::int64_t blanks);  // nothing for 0 or less

  // Sends what is buffered on; throws FileFailure when the file refuses it.
  void flush();

 private:
  void drain();

  std::string* sink_ = nullptr;
  int fd_ = -1;
  std::string path_;
  std::size_t used_ = 0;
  char buf_[1 << 16];
};

// Prints each item with print, with sep between two items (none after the last).
template <class Range, class Sep, class Print>
void putJoined(Writer& out, const Range& items, const Sep& sep, Print&& print) {
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.put(sep);
    first = false;
    print(item);
  }
}

// The text that a printer writes, as a string.
template <class F>
std::string toText(F&& print) {
  std::string text;
  Writer out(&text);
  print(out);
  out.flush();
  return text;
}

}  // namespace quorvel
