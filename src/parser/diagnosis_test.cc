/*
 * Tests character display, merging, the printed diagnosis and Source positions and character
 * classes. Printed cases use a small source with a tab to show that columns advance to tab stops.
 * A locale switch checks that multibyte input is decoded into code points while bytes() still
 * returns the original bytes.
 */
#include "parser/diagnosis.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "parser/source.h"

namespace quorvel {
namespace {

TEST(Diagnosis, ShowsCharacters) {
  struct Case {
    char32_t c;
    char quote;
    const char* want;
  } cases[] = {
      {'x', '"', R"("x")"},   {' ', '"', R"(" ")"},    {'"', '"', R"("\"")"},   {'\\', '"', R"("\\")"},
      {'\'', '"', R"("'")"},  {'\n', '"', R"("\n")"},  {'\t', '"', R"("\t")"},  {'\r', '"', R"("\r")"},
      {'\f', '"', R"("\f")"}, {'\v', '"', R"("\v")"},  {7, '"', R"("\a")"},     {8, '"', R"("\b")"},
      {0, '"', R"("\NUL")"},  {1, '"', R"("\SOH")"},   {14, '"', R"("\SO")"},   {27, '"', R"("\ESC")"},
      {31, '"', R"("\US")"},  {127, '"', R"("\DEL")"}, {160, '"', R"("\160")"}, {0x20AC, '"', R"("\8364")"},
      {'-', '\'', "'-'"},     {'\'', '\'', R"('\'')"}, {'"', '\'', R"('"')"},   {'\n', '\'', R"('\n')"},
      {'\\', '\'', R"('\\')"}, {26, '\'', R"('\SUB')"}, {233, '\'', R"('\233')"}, {'}', '\'', "'}'"},
      {kEndOfInput, '"', ""},
  };
  for (const auto& c : cases) EXPECT_EQ(showChar(c.c, c.quote), c.want) << static_cast<unsigned long>(c.c);
}

TEST(Diagnosis, MergeKeepsTheFurthestAndJoinsEqualPositions) {
  // Both `a` and `b` sit at position 3, so merging them joins 2 + 1 messages. `later` at 5 wins
  // whole.
  Diagnosis a{3, {foundMsg('a'), expectMsg("one")}};
  Diagnosis b{3, {expectMsg("two")}};
  Diagnosis later{5, {expectMsg("far")}};
  EXPECT_EQ(merge(a, b).msgs.size(), 3u);
  EXPECT_EQ(merge(a, b).msgs[2].text, "two");
  EXPECT_EQ(merge(b, a).msgs[0].text, "two");
  EXPECT_EQ(merge(a, later).pos, 5u);
  EXPECT_EQ(merge(later, a).msgs.size(), 1u);
  EXPECT_EQ(merge(Diagnosis{9, {}}, a).pos, 3u);  // nothing known gives way

  Diagnosis d = a;
  Diagnosis e = b;
  // "two" from `e` goes before d's messages: two, found a, one.
  mergeEarlier(e, d);
  EXPECT_EQ(d.msgs[0].text, "two");
  mergeSelf(d);
  // Three messages doubled give 6.
  EXPECT_EQ(d.msgs.size(), 6u);
  relabel(d, "label");
  // The four Expect messages go and the two Found messages stay, plus the label, which gives 3.
  EXPECT_EQ(d.msgs.size(), 3u);
  EXPECT_EQ(d.msgs.back().text, "label");
}

TEST(Diagnosis, PrintedForm) {
  // Index 3 is the tab at column 1, so 'c' at index 4 is at column 9. Index 6 is end of input, at
  // column 11.
  Source src("in.txt", "ab\n\tcd");
  struct Case {
    Diagnosis d;
    const char* want;
  } cases[] = {
      {{0, {}}, "\"in.txt\" (line 1, column 1):unknown parse error"},
      {{4,
        {foundMsg('c'), expectMsg("x"), foundMsg('d'), expectMsg(""), expectMsg("y"), expectMsg("x"),
         expectMsg("z")}},
       "\"in.txt\" (line 2, column 9):\nunexpected \"c\"\nexpecting x, y or z"},
      {{6, {foundMsg(kEndOfInput), expectMsg("x")}},
       "\"in.txt\" (line 2, column 11):\nunexpected end of input\nexpecting x"},
      // An unexpected message hides the found line; repeated texts print once.
      {{1, {foundMsg('b'), unexpectedChar('b'), unexpectedMsg("word"), unexpectedChar('b')}},
       "\"in.txt\" (line 1, column 2):\nunexpected 'b' or word"},
      {{1, {expectMsg(""), Msg{MsgKind::Plain, 0, "plain one"}, Msg{MsgKind::Plain, 0, "plain two"}}},
       "\"in.txt\" (line 1, column 2):\nplain one or plain two"},
      // Every line empty: only the position.
      {{2, {expectMsg("")}}, "\"in.txt\" (line 1, column 3):"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDiagnosis(src, c.d), c.want);
}

TEST(Source, PositionsAndText) {
  Source src("s", "a\tb\r\n\t\tc        \td");
  EXPECT_TRUE(src.narrow());
  EXPECT_EQ(src.size(), 18u);
  struct Case {
    std::size_t at;
    std::int64_t line, column;
  } cases[] = {{0, 1, 1}, {1, 1, 2},  {2, 1, 9},  {3, 1, 10},  {4, 1, 11},  {5, 2, 1},
               {6, 2, 9}, {7, 2, 17}, {8, 2, 18}, {16, 2, 26}, {17, 2, 33}, {18, 2, 34}};
  for (const auto& c : cases) {
    auto p = src.position(c.at);
    EXPECT_EQ(p.line, c.line) << c.at;
    EXPECT_EQ(p.column, c.column) << c.at;
  }
  // Reading at size() gives kEndOfInput.
  EXPECT_EQ(src.at(18), kEndOfInput);
  // bytes takes a half-open range of code point indices.
  EXPECT_EQ(src.bytes(0, 3), "a\tb");
}

TEST(Source, WideTextKeepsBytes) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  const std::string restore = saved != nullptr ? saved : "C";
  // The locale is only set while Source is being built, then restored, so decoding happens in the
  // constructor.
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  Source src("s", "\xC3\xA9t\xC3\xA9\xC2\xA0x");
  std::setlocale(LC_ALL, restore.c_str());
  ASSERT_FALSE(src.narrow());
  // é, t, é, the no-break space and x make 5 code points, while bytes() still returns the two-byte
  // UTF-8 forms.
  EXPECT_EQ(src.size(), 5u);
  EXPECT_EQ(src.at(0), 0xE9u);
  EXPECT_EQ(src.at(3), 0xA0u);
  EXPECT_EQ(src.bytes(0, 3), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(src.bytes(4, 5), "x");
  EXPECT_EQ(src.position(4).column, 5);
}

TEST(Source, CharacterClasses) {
  // Several Unicode space characters count as space; the zero-width space and U+0085 do not.
  for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\f', U'\v', U'\u00A0', U'\u2003', U'\u3000', U'\u202F'})
    EXPECT_TRUE(isSpaceCh(c)) << static_cast<unsigned long>(c);
  for (char32_t c : {U'x', U'_', U'0', U'\u200B', U'\u0085', kEndOfInput})
    EXPECT_FALSE(isSpaceCh(c)) << static_cast<unsigned long>(c);
  // The underscore may appear in an identifier but is not a letter.
  EXPECT_TRUE(isIdentLetterCh('_'));
  EXPECT_FALSE(isLetterCh('_'));
  EXPECT_FALSE(isLetterCh('7'));
  EXPECT_FALSE(isDigitCh(U'\u0663'));  // digits are 0-9 only
  EXPECT_FALSE(isLetterCh(kEndOfInput));
}

}  // namespace
}  // namespace quorvel
