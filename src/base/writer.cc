#include "base/writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace quorvel {

Writer::Writer(std::string* sink) : sink_(sink) {}
Writer::Writer(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
Writer::~Writer() = default;  // the owner flushes: a failure must be reported, not swallowed

void Writer::drain() {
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

Writer& Writer::put(std::string_view text) {
  while (!text.empty()) {
    if (used_ == sizeof buf_) drain();
    std::size_t n = std::min(text.size(), sizeof buf_ - used_);
    std::memcpy(buf_ + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
  return *this;
}

Writer& Writer::put(char c) {
  if (used_ == sizeof buf_) drain();
  buf_[used_++] = c;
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

Writer& Writer::indent(std::int64_t blanks) {
  static constexpr std::string_view kBlanks = "                                                                ";
  while (blanks > 0) {
    auto n = static_cast<std::size_t>(std::min<std::int64_t>(blanks, kBlanks.size()));
    put(kBlanks.substr(0, n));
    blanks -= static_cast<std::int64_t>(n);
  }
  return *this;
}

void Writer::flush() { drain(); }

}  // namespace quorvel
