#include "base/writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace quorvel
