#include "base/writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "base/failure.h"

namespace quorvel {

namespace {

// Smaller texts are cheaper to print again than to look up and keep.
constexpr std::uint64_t kMinKept = 256;
// All kept texts together; beyond it shared nodes are printed every time.
constexpr std::uint64_t kMaxKept = 16u << 20;

}  // namespace

struct Writer::Memo {
  struct Key {
    const void* node;
    const void* printer;
    std::int64_t variant;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::size_t h = std::hash<const void*>()(k.node);
      h ^= std::hash<const void*>()(k.printer) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
      h ^= std::hash<std::int64_t>()(k.variant) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
      return h;
    }
  };
  struct Entry {
    std::uint64_t size = 0;
    bool kept = false;
    std::string text;
  };
  // Only texts of kMinKept bytes or more are entered.
  std::unordered_map<Key, Entry, KeyHash> entries;
  std::uint64_t keptBytes = 0;
  std::string pending;  // the text being kept, while the tap is on
};

Writer::Writer(std::string* sink) : sink_(sink) {}
Writer::Writer(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
Writer::~Writer() = default;  // the owner flushes: a failure must be reported, not swallowed

void Writer::drain() {
  if (tap_) {
    tap_->append(buf_ + tapFrom_, used_ - tapFrom_);
    tapFrom_ = 0;
  }
  drained_ += used_;
  if (sink_) {
    sink_->append(buf_, used_);
    used_ = 0;
    return;
  }
  std::size_t done = 0;
  while (done < used_) {
    ssize_t n = ::write(fd_, buf_ + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      used_ = 0;
      throw FileFailure::fromErrno(path_, "hPutBuf", err);
    }
    done += static_cast<std::size_t>(n);
  }
  used_ = 0;
}

Writer& Writer::putLong(std::string_view text) {
  while (!text.empty()) {
    if (used_ == sizeof buf_) drain();
    std::size_t n = std::min(text.size(), sizeof buf_ - used_);
    std::memcpy(buf_ + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
  return *this;
}

Writer& Writer::put(const mpz_class& value) {
  std::size_t room = mpz_sizeinbase(value.get_mpz_t(), 10) + 2;
  if (room <= 64) {
    char tmp[64];
    mpz_get_str(tmp, 10, value.get_mpz_t());
    return put(std::string_view(tmp));
  }
  return put(std::string_view(value.get_str()));
}

Writer& Writer::putInt(std::int64_t value) {
  char tmp[24];
  int n = std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(value));
  return put(std::string_view(tmp, static_cast<std::size_t>(n)));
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

Writer::Shared Writer::lookShared(const void* node, const void* printer, std::int64_t variant) {
  if (!memo_) memo_ = std::make_unique<Memo>();
  auto it = memo_->entries.find({node, printer, variant});
  if (it == memo_->entries.end()) return {nullptr, false};
  Memo::Entry& e = it->second;
  if (e.kept) return {&e.text, false};
  // One text is kept at a time; the texts inside it are kept when they
  // come again outside it.
  bool keep = !tap_ && memo_->keptBytes + e.size <= kMaxKept;
  if (keep) memo_->pending.reserve(e.size);
  return {nullptr, keep};
}

void Writer::noteShared(const void* node, const void* printer, std::int64_t variant, std::uint64_t size) {
  if (size >= kMinKept) memo_->entries.try_emplace({node, printer, variant}, Memo::Entry{size, false, {}});
}

void Writer::keepShared(const void* node, const void* printer, std::int64_t variant) {
  Memo::Entry& e = memo_->entries.at({node, printer, variant});
  e.text = std::move(memo_->pending);
  memo_->pending = {};
  e.size = e.text.size();
  e.kept = true;
  memo_->keptBytes += e.size;
}

Writer::Tap::Tap(Writer& w) : w_(w) {
  w_.memo_->pending.clear();
  w_.tap_ = &w_.memo_->pending;
  w_.tapFrom_ = w_.used_;
}

Writer::Tap::~Tap() {
  w_.tap_->append(w_.buf_ + w_.tapFrom_, w_.used_ - w_.tapFrom_);
  w_.tap_ = nullptr;
}

void Writer::flush() { drain(); }

}  // namespace quorvel
