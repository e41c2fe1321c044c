#include "base/writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/test_support.h"

namespace quorvel {
namespace {

// A node whose text is `size` bytes made from its id; counts its prints.
struct Node {
  int id;
  std::size_t size;
  int prints = 0;
  void print(Writer& out, std::int64_t n) {
    ++prints;
    std::string line = std::to_string(id) + ":" + std::to_string(n) + "\n";
    for (std::size_t done = 0; done < size; done += line.size())
      out.put(std::string_view(line).substr(0, std::min(line.size(), size - done)));
  }
};

constexpr char kPrinter = 0;
constexpr char kOtherPrinter = 0;

void putNode(Writer& out, Node& node, std::int64_t n, const void* printer = &kPrinter) {
  out.putShared(&node, printer, n, [&](Writer& w) { node.print(w, n); });
}

std::string plain(Node node, std::int64_t n) {
  return toText([&](Writer& out) { node.print(out, n); });
}

// Writes shared nodes of several sizes (below and above what is copied into
// the buffer rather than sent from where it is kept) many times, between
// short pieces and pieces longer than the buffer, and appends the same text
// to *want.
void mixedText(Writer& out, std::string* want, int rounds, bool comesAgain) {
  std::vector<Node> nodes = {{1, 300}, {2, 1500}, {3, 5000}, {4, 40000}};
  std::map<std::pair<int, std::int64_t>, std::string> texts;
  std::string longPiece(70000, 'L');
  for (int r = 0; r < rounds; ++r) {
    for (Node& node : nodes) {
      std::int64_t n = r % 3;
      out.putShared(&node, &kPrinter, n, [&](Writer& w) { node.print(w, n); }, comesAgain);
      auto [at, added] = texts.try_emplace({node.id, n});
      if (added) at->second = plain(node, n);
      *want += at->second;
      out.put('|').putInt(r);
      *want += "|" + std::to_string(r);
    }
    if (r % 50 == 0) {
      out.put(longPiece);
      *want += longPiece;
    }
  }
}

// The read end of a pipe, read on a thread of its own: at most `limit`
// bytes, after which the pipe is closed; `slow` reads in small steps with
// pauses, so that the writer finds the pipe full.
class PipeReader {
 public:
  explicit PipeReader(std::size_t limit = SIZE_MAX, bool slow = false) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    writeEnd_ = fds[1];
    thread_ = std::thread([this, fd = fds[0], limit, slow] {
      std::vector<char> chunk(slow ? 4096 : 1 << 16);
      while (text_.size() < limit) {
        ssize_t n = ::read(fd, chunk.data(), std::min(chunk.size(), limit - text_.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text_.append(chunk.data(), static_cast<std::size_t>(n));
        if (slow) std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
      ::close(fd);
    });
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() {
    closeWriteEnd();
    if (thread_.joinable()) thread_.join();
  }
  int fd() const { return writeEnd_; }
  // Everything read, once the write end is closed.
  const std::string& text() {
    closeWriteEnd();
    if (thread_.joinable()) thread_.join();
    return text_;
  }

 private:
  void closeWriteEnd() {
    if (writeEnd_ >= 0) ::close(writeEnd_);
    writeEnd_ = -1;
  }
  int writeEnd_ = -1;
  std::string text_;
  std::thread thread_;
};

// Sets a signal's handler for the scope of one test.
class SignalAction {
 public:
  SignalAction(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &old_);  // without SA_RESTART: a blocked write returns early
  }
  SignalAction(const SignalAction&) = delete;
  SignalAction& operator=(const SignalAction&) = delete;
  ~SignalAction() { ::sigaction(signal_, &old_, nullptr); }

 private:
  int signal_;
  struct sigaction old_;
};

TEST(WriterPut, PiecesAroundTheBufferEdge) {
  // Pieces of every length up to past the buffer, so that some end exactly
  // on its edge and some straddle it.
  std::string want;
  std::string got = toText([&](Writer& out) {
    for (std::size_t len = 0; len < 70000; len += 997) {
      std::string piece(len, static_cast<char>('a' + len % 26));
      out.put(piece).put('\n').indent(static_cast<std::int64_t>(len % 300));
      want += piece + "\n" + std::string(len % 300, ' ');
    }
    out.indent(-3).indent(100000);
    want += std::string(100000, ' ');
  });
  EXPECT_EQ(got, want);
}

TEST(WriterShared, LargeTextIsPrintedTwiceThenCopied) {
  Node big{1, 5000};
  Node small{2, 100};
  std::string want;
  std::string got = toText([&](Writer& out) {
    for (int i = 0; i < 5; ++i) {
      putNode(out, big, 2);
      putNode(out, small, 2);
      out.put("|");
    }
  });
  for (int i = 0; i < 5; ++i) want += plain(big, 2) + plain(small, 2) + "|";
  EXPECT_EQ(got, want);
  // Once to learn its size, once to keep it.
  EXPECT_EQ(big.prints, 2);
  EXPECT_EQ(small.prints, 5);
}

TEST(WriterShared, EachIndentationAndPrinterHasItsOwnText) {
  Node node{7, 3000};
  struct Use {
    std::int64_t n;
    const void* printer;
  };
  std::vector<Use> uses = {{2, &kPrinter},      {4, &kPrinter}, {2, &kOtherPrinter}, {4, &kPrinter},
                           {2, &kPrinter},      {0, &kPrinter}, {2, &kOtherPrinter}, {0, &kPrinter},
                           {2, &kOtherPrinter}, {4, &kPrinter}, {0, &kPrinter},      {2, &kPrinter}};
  std::string want;
  std::string got = toText([&](Writer& out) {
    for (const Use& u : uses) {
      // The other printer writes a text of its own for the same node.
      if (u.printer == &kOtherPrinter) {
        out.putShared(&node, u.printer, u.n, [&](Writer& w) { w.put("other "); node.print(w, u.n); });
        want += "other " + plain(node, u.n);
      } else {
        putNode(out, node, u.n);
        want += plain(node, u.n);
      }
    }
  });
  EXPECT_EQ(got, want);
  EXPECT_EQ(node.prints, 8);  // twice for each of the four kinds
}

TEST(WriterShared, NestedAndLongerThanTheBuffer) {
  // An outer text of about 200 KB that holds an inner shared text three
  // times; both come back many times, inside and outside one another.
  Node inner{3, 20000};
  Node outerHead{4, 150000};
  auto outer = [&](Writer& w, std::int64_t n) {
    outerHead.print(w, n);
    for (int i = 0; i < 3; ++i) putNode(w, inner, n + 2);
  };
  int outerPrints = 0;
  auto putOuter = [&](Writer& w, std::int64_t n) {
    w.putShared(&outerHead, &kOtherPrinter, n, [&](Writer& x) {
      ++outerPrints;
      outer(x, n);
    });
  };
  std::string got = toText([&](Writer& out) {
    for (int i = 0; i < 4; ++i) {
      putOuter(out, 0);
      putNode(out, inner, 2);
      putOuter(out, 2);
    }
  });
  std::string outer0 = plain(outerHead, 0) + plain(inner, 2) + plain(inner, 2) + plain(inner, 2);
  std::string outer2 = plain(outerHead, 2) + plain(inner, 4) + plain(inner, 4) + plain(inner, 4);
  std::string want;
  for (int i = 0; i < 4; ++i) want += outer0 + plain(inner, 2) + outer2;
  EXPECT_EQ(got, want);
  EXPECT_EQ(outerPrints, 4);
}

TEST(WriterShared, KeptTextsStayBounded) {
  // Texts of 1 MB, each three times, to a file: past a fixed total the
  // writer stops keeping them and prints each every time.
  int fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  std::vector<Node> nodes;
  for (int i = 0; i < 64; ++i) nodes.push_back(Node{i, 1 << 20});
  {
    Writer out(fd, "/dev/null");
    for (int round = 0; round < 3; ++round)
      for (Node& node : nodes) putNode(out, node, 0);
    out.flush();
    EXPECT_EQ(out.written(), 3u * 64u << 20);
  }
  ::close(fd);
  int kept = 0;
  for (const Node& node : nodes) {
    EXPECT_TRUE(node.prints == 2 || node.prints == 3) << node.prints;
    kept += node.prints == 2;
  }
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 64);
}

TEST(WriterShared, KeptTextsSentFromWhereTheyAreKept) {
  // To a string, and to a file in batches large enough to be written while
  // the next is filled.
  std::string want;
  std::string got = toText([&](Writer& out) { mixedText(out, &want, 40, false); });
  EXPECT_EQ(got, want);

  testing_support::TempDir dir;
  for (bool comesAgain : {false, true}) {
    SCOPED_TRACE(comesAgain ? "known to come again" : "learnt");
    std::string wantFile;
    int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
      Writer out(fd, "out");
      mixedText(out, &wantFile, 300, comesAgain);
      out.flush();
      EXPECT_EQ(out.written(), wantFile.size());
    }
    // Blocks taken ahead of the writes are given back at the end.
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_LE(static_cast<std::uint64_t>(st.st_blocks) * 512, wantFile.size() + (1u << 20));
    ::close(fd);
    EXPECT_TRUE(testing_support::readAll(dir / "out") == wantFile);
  }
}

TEST(WriterShared, NodeKnownToComeAgainIsPrintedOnce) {
  Node big{1, 5000};
  Node small{2, 10};
  std::string want;
  std::string got = toText([&](Writer& out) {
    for (int i = 0; i < 5; ++i) {
      out.putShared(&big, &kPrinter, 2, [&](Writer& w) { big.print(w, 2); }, true);
      out.putShared(&small, &kPrinter, 2, [&](Writer& w) { small.print(w, 2); }, true);
      want += plain(big, 2) + plain(small, 2);
    }
  });
  EXPECT_EQ(got, want);
  EXPECT_EQ(big.prints, 1);
  EXPECT_EQ(small.prints, 1);

  // Beyond the room for kept texts it is printed every time.
  int fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  Node huge{3, 17u << 20};
  {
    Writer out(fd, "/dev/null");
    for (int i = 0; i < 3; ++i) out.putShared(&huge, &kPrinter, 0, [&](Writer& w) { huge.print(w, 0); }, true);
    out.flush();
    EXPECT_EQ(out.written(), 3u * (17u << 20));
  }
  ::close(fd);
  EXPECT_EQ(huge.prints, 3);
}

// The sizes of the write calls made through watchedWritev, from any thread.
std::mutex callsMutex;
std::vector<std::size_t> callSizes;

ssize_t watchedWritev(int fd, const iovec* pieces, int count) {
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i) bytes += pieces[i].iov_len;
  {
    std::lock_guard<std::mutex> lock(callsMutex);
    callSizes.push_back(bytes);
  }
  return ::writev(fd, pieces, count);
}

TEST(WriterFile, WriteCallsStayWithinTheBound) {
  // Kept texts several times the bound, alone and among many others, to a
  // file and to a pipe: every call carries at most the bound, and the bytes
  // arrive as they were put.
  struct Case {
    const char* name;
    bool pipe;
    bool mixed;  // many kept texts of a few sizes; else one long one
  };
  for (const Case& c : {Case{"long text, file", false, false}, Case{"long text, pipe", true, false},
                        Case{"mixed texts, file", false, true}, Case{"mixed texts, pipe", true, true}}) {
    SCOPED_TRACE(c.name);
    callSizes.clear();
    std::string want;
    auto write = [&](Writer& out) {
      if (c.mixed) {
        mixedText(out, &want, 300, true);
        return;
      }
      Node node{5, (std::size_t{3} << 20) + 7};
      for (int i = 0; i < 4; ++i) {
        putNode(out, node, 1);
        out.put("|").putInt(i);
      }
      EXPECT_EQ(node.prints, 2);
      for (int i = 0; i < 4; ++i) want += plain(node, 1) + "|" + std::to_string(i);
    };
    std::string got;
    if (c.pipe) {
      PipeReader reader;
      {
        Writer out(reader.fd(), "pipe", watchedWritev);
        write(out);
        out.flush();
      }
      got = reader.text();
    } else {
      testing_support::TempDir dir;
      int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      {
        Writer out(fd, "out", watchedWritev);
        write(out);
        out.flush();
      }
      ::close(fd);
      got = testing_support::readAll(dir / "out");
    }
    EXPECT_TRUE(got == want) << got.size() << " bytes instead of " << want.size();
    std::lock_guard<std::mutex> lock(callsMutex);
    ASSERT_FALSE(callSizes.empty());
    // The bound is reached: the kept texts were sent in several calls.
    EXPECT_EQ(*std::max_element(callSizes.begin(), callSizes.end()), Writer::kMaxCall);
  }
}

TEST(WriterFile, FailureInTheMiddleOfAGatheredWrite) {
  // The file stops taking bytes partway through a batch of kept texts.
  SignalAction noSigpipe(SIGPIPE, SIG_IGN);
  for (std::size_t limit : {std::size_t{100}, std::size_t{300000}, std::size_t{5000000}}) {
    SCOPED_TRACE(limit);
    std::string want;
    PipeReader reader(limit);
    std::optional<FileFailure> failure;
    try {
      Writer out(reader.fd(), "pipe");
      mixedText(out, &want, 300, true);
      out.flush();
    } catch (const FileFailure& f) {
      failure = f;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, "pipe");
    EXPECT_EQ(failure->operation, "hPutBuf");
    EXPECT_TRUE(reader.text() == want.substr(0, limit));
  }
}

void ignoreSignal(int) {}

TEST(WriterFile, InterruptedWritesGoOnWhereTheyStopped) {
  // A signal that comes while a write waits for a full pipe ends the write
  // early, after part of the pieces or with nothing written.
  SignalAction onAlarm(SIGALRM, ignoreSignal);
  struct Alarms {
    Alarms() {
      itimerval every{{0, 200}, {0, 200}};
      ::setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~Alarms() {
      itimerval off{};
      ::setitimer(ITIMER_REAL, &off, nullptr);
    }
  };
  std::string want;
  PipeReader reader(SIZE_MAX, true);
  {
    Alarms alarms;
    Writer out(reader.fd(), "pipe");
    mixedText(out, &want, 100, true);
    out.flush();
  }
  EXPECT_TRUE(reader.text() == want);
}

}  // namespace
}  // namespace quorvel
