// One buffered output stream for the writers: every printer appends pieces
// here, and the pieces go to a file descriptor (or, in tests, a string) in
// blocks. No printer builds the text of a statement or a file as a string.
// A text that comes many times is kept once and sent to the file from where
// it is kept; when the blocks carry much of it, a thread of the writer's own
// writes one block while the next is filled.
#pragma once

#include <gmpxx.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/page_block.h"

namespace quorvel {

class Writer {
 public:
  // Appends to *sink (for tests and small texts).
  explicit Writer(std::string* sink);
  // The system call that writes to the file; tests put in one that watches
  // the calls.
  using WriteCall = ssize_t (*)(int fd, const iovec* pieces, int count);
  // Writes to fd; path names the file in failure reports.
  Writer(int fd, std::string path, WriteCall writeCall = ::writev);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  // Most pieces are a few bytes: copied straight into the buffer.
  Writer& put(std::string_view text) {
    if (text.size() <= kBuf - used_) {
      copySmall(buf_ + used_, text.data(), text.size());
      used_ += text.size();
      return *this;
    }
    return putLong(text);
  }
  Writer& put(char c) {
    if (used_ == kBuf) drain();
    buf_[used_++] = c;
    return *this;
  }
  // Decimal, "-" in front when negative.
  Writer& put(const mpz_class& value) {
    // Most values fit one limb: no allocation, no call into GMP.
    const mpz_srcptr z = value.get_mpz_t();
    if (mpz_size(z) <= 1 && GMP_LIMB_BITS == 64) return putDecimal(mpz_getlimbn(z, 0), mpz_sgn(z) < 0);
    return putBig(value);
  }
  Writer& putInt(std::int64_t value) {
    // Through the unsigned magnitude, so that the most negative value works.
    auto magnitude = static_cast<std::uint64_t>(value);
    return putDecimal(value < 0 ? 0 - magnitude : magnitude, value < 0);
  }
  Writer& indent(std::int64_t blanks) {  // nothing for 0 or less
    if (blanks > 0 && blanks <= static_cast<std::int64_t>(kSlack) &&
        static_cast<std::uint64_t>(blanks) <= kBuf - used_) {
      // Whole words of blanks; what lands past the end is overwritten later.
      constexpr std::uint64_t kEight = 0x2020202020202020ull;
      for (std::int64_t i = 0; i < blanks; i += 8) std::memcpy(buf_ + used_ + i, &kEight, 8);
      used_ += static_cast<std::size_t>(blanks);
      return *this;
    }
    return indentLong(blanks);
  }

  // Writes what print(*this) writes for a node that never changes, whose
  // text therefore depends only on the node, on `printer` (a tag for the
  // printing function) and on `variant` (such as the indentation). A large
  // text that comes a second time is kept, and every further occurrence is
  // taken from it; the kept texts together stay below a fixed size. When
  // the caller knows that the node comes again, its text is kept at once,
  // whatever its size.
  template <class Print>
  Writer& putShared(const void* node, const void* printer, std::int64_t variant, Print&& print,
                    bool comesAgain = false) {
    Shared seen = lookShared(node, printer, variant, comesAgain);
    if (seen.text.data()) return putKept(seen.text);
    Inside inside(*this);
    if (seen.keep) {
      {
        Tap tap(*this, seen.keep);
        print(*this);
      }
      keepShared(node, printer, variant);
    } else {
      std::uint64_t start = written();
      print(*this);
      noteShared(node, printer, variant, written() - start);
    }
    return *this;
  }
  // Whether a shared node's text is being printed (not copied) right now:
  // the nodes inside it come as often as it does.
  bool insideShared() const { return inShared_ > 0; }

  // Bytes written so far, buffered ones included.
  std::uint64_t written() const { return drained_ + queued_ + (used_ - segment_); }

  // Sends what is buffered on and waits until it is written; throws
  // FileFailure when the file refuses it.
  void flush();

  // The most bytes that one write call carries. Calls of several megabytes
  // (many kept texts, or one long one) were at times several times slower
  // than the same bytes in calls of this size.
  static constexpr std::size_t kMaxCall = std::size_t{1} << 20;

 private:
  // The buffer; the fast paths may store up to kSlack bytes past its end.
  static constexpr std::size_t kBuf = std::size_t{1} << 16;
  static constexpr std::size_t kSlack = 64;
  // Pieces of one gathered write: runs of the buffer and kept texts.
  static constexpr std::size_t kPieces = 1024;

  struct Memo;
  // What goes to the file in one gathered write: runs of its buffer and
  // kept texts.
  struct Batch {
    iovec pieces[kPieces];
    char buf[kBuf + kSlack];
  };
  class Sender;
  struct Shared {
    std::string_view text;  // the kept text, if any
    std::uint64_t keep;     // otherwise, when not 0: print it now and keep it if not longer
  };
  // Copies what is written until it ends into the text being kept.
  class Tap {
   public:
    Tap(Writer& w, std::uint64_t size);
    ~Tap();
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

   private:
    Writer& w_;
  };

  class Inside {
   public:
    explicit Inside(Writer& w) : w_(w) { ++w_.inShared_; }
    ~Inside() { --w_.inShared_; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

   private:
    Writer& w_;
  };

  // memcpy for the short pieces that make up most of the output, without
  // a call; reads and writes only [src, src + n) and [dst, dst + n).
  static void copySmall(char* dst, const char* src, std::size_t n) {
    if (n > 16) {
      std::memcpy(dst, src, n);
    } else if (n >= 8) {
      std::uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + n - 8, 8);
      std::memcpy(dst, &a, 8);
      std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, src, 4);
      std::memcpy(&b, src + n - 4, 4);
      std::memcpy(dst, &a, 4);
      std::memcpy(dst + n - 4, &b, 4);
    } else if (n > 0) {
      char a = src[0], b = src[n / 2], c = src[n - 1];
      dst[0] = a;
      dst[n / 2] = b;
      dst[n - 1] = c;
    }
  }

  void closeSegment() {
    if (used_ > segment_) {
      pieces_[pieceCount_++] = {buf_ + segment_, used_ - segment_};
      queued_ += used_ - segment_;
      segment_ = used_;
    }
  }
  void startBatch(Batch* b);
  bool startSender();
  int writeOut(const iovec* pieces, std::size_t count, iovec* call);
  [[noreturn]] void failWrite(int err);

  Writer& putLong(std::string_view text);
  Writer& indentLong(std::int64_t blanks);
  Writer& putKept(std::string_view text);
  Writer& putDecimal(std::uint64_t magnitude, bool negative) {
    if (magnitude < 10 && !negative) return put(static_cast<char>('0' + magnitude));
    return putDecimalLong(magnitude, negative);
  }
  Writer& putDecimalLong(std::uint64_t magnitude, bool negative);
  Writer& putBig(const mpz_class& value);
  // Sends the batch on; the last one is waited for.
  void drain(bool last = false);
  void tapBuffer();
  Shared lookShared(const void* node, const void* printer, std::int64_t variant, bool comesAgain);
  void noteShared(const void* node, const void* printer, std::int64_t variant, std::uint64_t size);
  void keepShared(const void* node, const void* printer, std::int64_t variant);

  std::string* sink_ = nullptr;
  int fd_ = -1;
  WriteCall writeCall_ = nullptr;
  std::string path_;
  std::unique_ptr<Memo> memo_;  // made on the first putShared
  int inShared_ = 0;
  bool tapping_ = false;        // written bytes are also copied into the text being kept
  std::size_t tapFrom_ = 0;     // first byte of buf_ not yet copied there
  std::uint64_t drained_ = 0;   // bytes sent on
  std::uint64_t queued_ = 0;    // bytes in pieces_
  std::size_t pieceCount_ = 0;
  std::size_t segment_ = 0;     // first byte of buf_ not yet in pieces_
  std::size_t used_ = 0;
  char* buf_;                   // of the batch being filled
  iovec* pieces_;
  // A file gets more batches: while one is filled, a thread of the writer's
  // own writes the others in turn, so that printing and the file system
  // work at once and the thread seldom waits for the next batch.
  static constexpr std::size_t kBatches = 3;
  Batch first_;
  // The pieces of one write call made by the printing thread: here rather
  // than on its stack, which deep printing may have nearly used up.
  iovec call_[kPieces];
  PageBlock more_;                // the other batches
  Batch* batches_[kBatches] = {};
  std::size_t current_ = 0;       // the batch being filled
  bool noSender_ = false;
  // Blocks of a regular file taken ahead of the writes, by whichever
  // thread writes.
  struct Reserve {
    bool on = false;
    std::uint64_t from = 0;      // file offset of the first byte
    std::uint64_t written = 0;   // file offset after the batches written
    std::uint64_t reserved = 0;  // taken up to here
    void start(int fd);
    void ahead(int fd, std::uint64_t bytes);
    void trim(int fd);
  } reserve_;
  std::unique_ptr<Sender> sender_;  // last: stops before the rest goes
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
