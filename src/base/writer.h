// One buffered output stream for the writers: every printer appends pieces
// here, and the pieces go to a file descriptor (or, in tests, a string) in
// blocks. No printer builds the text of a statement or a file as a string.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <cstring>
#include <memory>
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

  // Most pieces are a few bytes: copied straight into the buffer.
  Writer& put(std::string_view text) {
    if (text.size() <= sizeof buf_ - used_) {
      std::memcpy(buf_ + used_, text.data(), text.size());
      used_ += text.size();
      return *this;
    }
    return putLong(text);
  }
  Writer& put(char c) {
    if (used_ == sizeof buf_) drain();
    buf_[used_++] = c;
    return *this;
  }
  Writer& put(const mpz_class& value);  // decimal, "-" in front when negative
  Writer& putInt(std::int64_t value);
  Writer& indent(std::int64_t blanks) {  // nothing for 0 or less
    if (blanks > 0 && static_cast<std::uint64_t>(blanks) <= sizeof buf_ - used_) {
      std::memset(buf_ + used_, ' ', static_cast<std::size_t>(blanks));
      used_ += static_cast<std::size_t>(blanks);
      return *this;
    }
    return indentLong(blanks);
  }

  // Writes what print(*this) writes for a node that never changes, whose
  // text therefore depends only on the node, on `printer` (a tag for the
  // printing function) and on `variant` (such as the indentation). A large
  // text that comes a second time is kept, and every further occurrence is
  // copied from it; the kept texts together stay below a fixed size.
  template <class Print>
  Writer& putShared(const void* node, const void* printer, std::int64_t variant, Print&& print) {
    Shared seen = lookShared(node, printer, variant);
    if (seen.text) return put(*seen.text);
    if (seen.keep) {
      {
        Tap tap(*this);
        print(*this);
      }
      keepShared(node, printer, variant);
      return *this;
    }
    std::uint64_t start = written();
    print(*this);
    noteShared(node, printer, variant, written() - start);
    return *this;
  }

  // Bytes written so far, buffered ones included.
  std::uint64_t written() const { return drained_ + used_; }

  // Sends what is buffered on; throws FileFailure when the file refuses it.
  void flush();

 private:
  struct Memo;
  struct Shared {
    const std::string* text;  // the kept text, if any
    bool keep;                // print it now into a kept text
  };
  // Copies what is written until it ends into the memo's pending text.
  class Tap {
   public:
    explicit Tap(Writer& w);
    ~Tap();
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

   private:
    Writer& w_;
  };

  Writer& putLong(std::string_view text);
  Writer& indentLong(std::int64_t blanks);
  void drain();
  Shared lookShared(const void* node, const void* printer, std::int64_t variant);
  void noteShared(const void* node, const void* printer, std::int64_t variant, std::uint64_t size);
  void keepShared(const void* node, const void* printer, std::int64_t variant);

  std::string* sink_ = nullptr;
  int fd_ = -1;
  std::string path_;
  std::unique_ptr<Memo> memo_;  // made on the first putShared
  std::string* tap_ = nullptr;  // where written bytes are copied too
  std::size_t tapFrom_ = 0;     // first byte of buf_ not yet copied to tap_
  std::uint64_t drained_ = 0;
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
