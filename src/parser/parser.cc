#include "parser/parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "model/failure.h"
#include "parser/grammar.h"
#include "parser/source.h"

namespace quorvel {

namespace {

std::string readWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileFailure::fromErrno(path, "openFile", errno);
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got > 0) {
      bytes.append(buf, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      throw FileFailure::fromErrno(path, "openFile", err);
    }
  }
  ::close(fd);
  return bytes;
}

template <class T>
const T* reportOrGive(ParseOutcome<T> outcome) {
  if (outcome.program == nullptr) std::cout << outcome.diagnosis << "\n";
  return outcome.program;
}

}  // namespace

ParseOutcome<ConcProgram> parseSource(std::string_view sourceName, std::string_view bytes) {
  return parseConcurrent(Source(sourceName, bytes));
}

ParseOutcome<Program> parseSeqSource(std::string_view sourceName, std::string_view bytes) {
  return parseSequential(Source(sourceName, bytes));
}

const ConcProgram* parseProg(const std::string& path) {
  return reportOrGive(parseSource(path, readWholeFile(path)));
}

const Program* parseSeqProg(const std::string& path) {
  return reportOrGive(parseSeqSource(path, readWholeFile(path)));
}

std::string_view progname(const Program* p) { return p->name; }
std::string_view procname(const Proc* p) { return p->name; }

}  // namespace quorvel
