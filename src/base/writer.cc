#include "base/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/page_block.h"

namespace quorvel {

namespace {

// Smaller texts are cheaper to print again than to look up and keep.
constexpr std::uint64_t kMinKept = 256;
// All kept texts together; beyond it shared nodes are printed every time.
constexpr std::uint64_t kMaxKept = 16u << 20;
// A kept text at least this long goes to the file from where it is kept;
// a shorter one is copied into the buffer.
constexpr std::size_t kMinDirect = 1024;

constexpr std::uint64_t kNotKept = ~std::uint64_t{0};

// A batch of at least this many bytes (mostly kept texts) is written by the
// sender thread while the next one is filled.
constexpr std::uint64_t kHandOn = 256u << 10;

// Room for the kept texts, reserved once and touched only as far as it is
// filled.
class KeepBlock {
 public:
  // Null when the room cannot be had; then nothing is kept.
  char* data() {
    if (!block_.data() && !tried_) {
      tried_ = true;
      block_ = PageBlock(kMaxKept);
    }
    return block_.data();
  }

 private:
  PageBlock block_;
  bool tried_ = false;
};

}  // namespace

// Sizes and kept texts of shared nodes, by (node, printer, variant), in an
// open-addressing table. A text shorter than kMinKept is entered only when
// it was kept at once.
struct Writer::Memo {
  struct Slot {
    const void* node = nullptr;  // null: free
    const void* printer = nullptr;
    std::int64_t variant = 0;
    std::uint64_t size = 0;
    std::uint64_t at = kNotKept;  // where the kept text starts in the block
  };
  std::vector<Slot> slots = std::vector<Slot>(64);
  std::size_t count = 0;
  KeepBlock block;
  std::uint64_t keptBytes = 0;
  // The text being kept: written at block + keptBytes.
  std::uint64_t pendingSize = 0;  // bytes expected
  std::uint64_t pendingDone = 0;  // bytes arrived; more than expected spoils it

  static std::size_t hash(const void* node, const void* printer, std::int64_t variant) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(node) * 0x9e3779b97f4a7c15ull;
    h ^= reinterpret_cast<std::uintptr_t>(printer) * 0xc2b2ae3d27d4eb4full;
    h ^= static_cast<std::uint64_t>(variant) * 0x165667b19e3779f9ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }

  Slot* find(const void* node, const void* printer, std::int64_t variant) {
    std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash(node, printer, variant) & mask;; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (!s.node) return nullptr;
      if (s.node == node && s.printer == printer && s.variant == variant) return &s;
    }
  }

  // An entry for a key that is not yet there.
  Slot& add(const void* node, const void* printer, std::int64_t variant) {
    if (2 * (count + 1) > slots.size()) {
      std::vector<Slot> old(2 * slots.size());
      old.swap(slots);
      for (const Slot& s : old)
        if (s.node) place(s);
    }
    ++count;
    return place({node, printer, variant, 0, kNotKept});
  }

  Slot& place(const Slot& slot) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = hash(slot.node, slot.printer, slot.variant) & mask;
    while (slots[i].node) i = (i + 1) & mask;
    slots[i] = slot;
    return slots[i];
  }

  void tap(const char* text, std::size_t n) {
    if (pendingDone + n <= pendingSize) std::memcpy(block.data() + keptBytes + pendingDone, text, n);
    pendingDone += n;
  }
};

// Writes batches to the file on a thread of its own, in the order they
// come.
class Writer::Sender {
 public:
  explicit Sender(Writer& w) : w_(w), thread_([this] { run(); }) {}
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  // The batches in hand are written out first.
  ~Sender() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // Waits until no more than `most` batches are still to be written; the
  // errno of a write that failed since the last call, or 0.
  int wait(std::size_t most) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return sent_ - done_ <= most; });
    return std::exchange(error_, 0);
  }

  // Hands on the pieces of a batch that stays untouched until it is
  // written; room for it was waited for.
  void send(const iovec* pieces, std::size_t count) {
    {
      std::lock_guard<std::mutex> lock(m_);
      jobs_[sent_ % kBatches] = {pieces, count};
      ++sent_;
    }
    cv_.notify_all();
  }

 private:
  struct Job {
    const iovec* pieces;
    std::size_t count;
  };

  void run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [&] { return done_ < sent_ || stop_; });
      if (done_ == sent_) return;
      Job job = jobs_[done_ % kBatches];
      bool skip = failed_;
      lock.unlock();
      int err = skip ? 0 : w_.writeOut(job.pieces, job.count, call_);
      lock.lock();
      ++done_;
      if (err) {
        // Nothing after a failed write reaches the file.
        failed_ = true;
        error_ = err;
      }
      cv_.notify_all();
    }
  }

  Writer& w_;
  std::mutex m_;
  std::condition_variable cv_;
  Job jobs_[kBatches] = {};
  std::size_t sent_ = 0;
  std::size_t done_ = 0;
  int error_ = 0;  // not yet reported
  bool failed_ = false;
  bool stop_ = false;
  iovec call_[kPieces];  // the pieces of one write call
  std::thread thread_;  // last: starts when the rest is ready
};

Writer::Writer(std::string* sink) : sink_(sink) {
  batches_[0] = &first_;
  startBatch(&first_);
}
Writer::Writer(int fd, std::string path, WriteCall writeCall)
    : fd_(fd), writeCall_(writeCall), path_(std::move(path)) {
  batches_[0] = &first_;
  startBatch(&first_);
  reserve_.start(fd);
}

void Writer::Reserve::start(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  int flags = ::fcntl(fd, F_GETFL);
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (flags < 0 || (flags & O_APPEND) || at < 0) return;
  on = true;
  from = written = reserved = static_cast<std::uint64_t>(at);
}

void Writer::Reserve::ahead(int fd, std::uint64_t bytes) {
  // Blocks taken in large steps ahead of the writes spare the file system
  // reserving them page by page; the steps grow with the text.
  constexpr std::uint64_t kLeast = 1u << 20, kMost = 32u << 20;
  written += bytes;
  if (written <= reserved) return;
  std::uint64_t len = std::max(written - reserved, std::clamp(written - from, kLeast, kMost));
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved), static_cast<off_t>(len)) != 0) {
    on = false;  // not for this file system: written as it comes
    return;
  }
  reserved += len;
}

void Writer::Reserve::trim(int fd) {
  // What was taken beyond the end is given back.
  if (reserved > written) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == written) ::ftruncate(fd, st.st_size);
    reserved = written;
  }
}
Writer::~Writer() = default;  // the owner flushes: a failure must be reported, not swallowed

void Writer::startBatch(Batch* b) {
  buf_ = b->buf;
  pieces_ = b->pieces;
  pieceCount_ = 0;
  segment_ = 0;
  used_ = 0;
  queued_ = 0;
}

void Writer::failWrite(int err) { throw FileFailure::fromErrno(path_, "hPutBuf", err); }

// Writes the pieces whole, in calls of at most kMaxCall bytes gathered in
// call[kPieces]; the errno of a write that fails, or 0.
int Writer::writeOut(const iovec* pieces, std::size_t count, iovec* call) {
  if (reserve_.on) {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) bytes += pieces[i].iov_len;
    reserve_.ahead(fd_, bytes);
  }
  static_assert(kPieces <= IOV_MAX, "a call could not take every piece of a batch");
  std::size_t first = 0;  // the first piece not yet written whole
  std::size_t done = 0;   // bytes of it already written
  while (first < count) {
    // The pieces from the first unwritten byte on, as far as the bound.
    int n = 0;
    std::size_t bytes = 0;
    for (std::size_t i = first; i < count && bytes < kMaxCall; ++i) {
      std::size_t skip = i == first ? done : 0;
      std::size_t len = std::min(pieces[i].iov_len - skip, kMaxCall - bytes);
      call[n++] = {static_cast<char*>(pieces[i].iov_base) + skip, len};
      bytes += len;
    }
    ssize_t wrote = writeCall_(fd_, call, n);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    auto left = done + static_cast<std::size_t>(wrote);
    while (first < count && left >= pieces[first].iov_len) left -= pieces[first++].iov_len;
    done = left;
  }
  return 0;
}

void Writer::tapBuffer() {
  memo_->tap(buf_ + tapFrom_, used_ - tapFrom_);
  tapFrom_ = used_;
}

bool Writer::startSender() {
  if (sender_) return true;
  if (noSender_) return false;
  try {
    more_ = PageBlock((kBatches - 1) * sizeof(Batch));
    if (!more_.data()) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
    for (std::size_t i = 1; i < kBatches; ++i) batches_[i] = new (more_.data() + (i - 1) * sizeof(Batch)) Batch;
    sender_ = std::make_unique<Sender>(*this);
    return true;
  } catch (const std::system_error&) {
    // No thread to be had: every batch is written at once.
    noSender_ = true;
    return false;
  }
}

void Writer::drain(bool last) {
  if (tapping_) tapBuffer();
  tapFrom_ = 0;
  closeSegment();
  std::uint64_t bytes = queued_;
  drained_ += bytes;
  std::size_t count = pieceCount_;
  Batch* full = batches_[current_];
  if (sink_) {
    startBatch(full);
    for (std::size_t i = 0; i < count; ++i)
      sink_->append(static_cast<const char*>(full->pieces[i].iov_base), full->pieces[i].iov_len);
    return;
  }
  // A batch that holds little more than its buffer is written at once: the
  // hand-over would cost more than it saves.
  if (bytes < kHandOn || !startSender()) {
    int err = sender_ ? sender_->wait(0) : 0;
    startBatch(full);
    if (!err) err = writeOut(full->pieces, count, call_);
    if (err) failWrite(err);
    return;
  }
  sender_->send(full->pieces, count);
  current_ = (current_ + 1) % kBatches;
  // The next batch is free once no more than the others are in hand.
  int err = sender_->wait(last ? 0 : kBatches - 1);
  startBatch(batches_[current_]);
  if (err) failWrite(err);
}

Writer& Writer::putLong(std::string_view text) {
  while (!text.empty()) {
    if (used_ == kBuf) drain();
    std::size_t n = std::min(text.size(), kBuf - used_);
    std::memcpy(buf_ + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
  return *this;
}

Writer& Writer::putKept(std::string_view text) {
  // While a text is being kept, it must pass through the buffer.
  if (text.size() < kMinDirect || tapping_) return put(text);
  // Room for the buffer's run before the text, the text, and the run after
  // it that drain() adds.
  if (pieceCount_ + 3 > kPieces) drain();
  closeSegment();
  pieces_[pieceCount_++] = {const_cast<char*>(text.data()), text.size()};
  queued_ += text.size();
  return *this;
}

Writer& Writer::putBig(const mpz_class& value) { return put(std::string_view(value.get_str())); }

Writer& Writer::putDecimalLong(std::uint64_t magnitude, bool negative) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char tmp[24];
  char* end = tmp + sizeof tmp;
  char* p = end;
  while (magnitude >= 100) {
    std::uint64_t pair = magnitude % 100;
    magnitude /= 100;
    p -= 2;
    std::memcpy(p, kPairs + 2 * pair, 2);
  }
  if (magnitude >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * magnitude, 2);
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  if (negative) *--p = '-';
  return put(std::string_view(p, static_cast<std::size_t>(end - p)));
}

Writer& Writer::indentLong(std::int64_t blanks) {
  static constexpr std::string_view kBlanks = "                                                                ";
  while (blanks > 0) {
    auto n = static_cast<std::size_t>(std::min<std::int64_t>(blanks, kBlanks.size()));
    put(kBlanks.substr(0, n));
    blanks -= static_cast<std::int64_t>(n);
  }
  return *this;
}

Writer::Shared Writer::lookShared(const void* node, const void* printer, std::int64_t variant, bool comesAgain) {
  if (!memo_) memo_ = std::make_unique<Memo>();
  Memo& m = *memo_;
  Memo::Slot* e = m.find(node, printer, variant);
  if (e && e->at != kNotKept) return {std::string_view(m.block.data() + e->at, e->size), 0};
  if (!e && !comesAgain) return {{}, 0};
  // One text is kept at a time; the texts inside it are kept when they
  // come again outside it.
  std::uint64_t room = kMaxKept - m.keptBytes;
  if (tapping_ || (e && e->size > room) || room == 0 || !m.block.data()) return {{}, 0};
  return {{}, e ? e->size : room};
}

void Writer::noteShared(const void* node, const void* printer, std::int64_t variant, std::uint64_t size) {
  if (size < kMinKept || memo_->find(node, printer, variant)) return;
  memo_->add(node, printer, variant).size = size;
}

void Writer::keepShared(const void* node, const void* printer, std::int64_t variant) {
  Memo& m = *memo_;
  Memo::Slot* e = m.find(node, printer, variant);
  if (!e) e = &m.add(node, printer, variant);
  e->size = m.pendingDone;
  // A text longer than there was room for is not kept.
  if (m.pendingDone > m.pendingSize) return;
  e->at = m.keptBytes;
  m.keptBytes += e->size;
}

Writer::Tap::Tap(Writer& w, std::uint64_t size) : w_(w) {
  w_.memo_->pendingSize = size;
  w_.memo_->pendingDone = 0;
  w_.tapping_ = true;
  w_.tapFrom_ = w_.used_;
}

Writer::Tap::~Tap() {
  w_.tapBuffer();
  w_.tapping_ = false;
}

void Writer::flush() {
  drain(true);
  reserve_.trim(fd_);
}

}  // namespace quorvel
