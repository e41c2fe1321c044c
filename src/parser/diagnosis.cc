/*
 * Merges the diagnoses of parser alternatives and prints them. A merge keeps the diagnosis at the
 * furthest position; at equal positions it concatenates the messages in order. An empty diagnosis
 * always yields. The in-place variants swap the vectors instead of copying them. Printing writes a
 * quoted source position, then messages grouped by kind: a found or unexpected line, an expecting
 * line and the plain messages. Texts are deduplicated and empty lines are dropped.
 */
#include "parser/diagnosis.h"

#include <algorithm>
#include <utility>

#include "model/repr.h"

namespace quorvel {

Diagnosis merge(Diagnosis first, Diagnosis second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  // Positions differ, so the further one wins whole and the other's messages are discarded.
  if (first.pos > second.pos) return first;
  if (second.pos > first.pos) return second;
  first.msgs.insert(first.msgs.end(), second.msgs.begin(), second.msgs.end());
  return first;
}

void mergeLater(Diagnosis& d, Diagnosis& later) {
  if (later.empty()) return;
  if (d.empty() || later.pos > d.pos) {
    // Swapping moves `later` into `d` without copying its vector. `d`'s old messages land in
    // `later` and are cleared below.
    std::swap(d, later);
  } else if (later.pos == d.pos) {
    d.msgs.insert(d.msgs.end(), later.msgs.begin(), later.msgs.end());
  }
  later.msgs.clear();
}

void mergeEarlier(Diagnosis& earlier, Diagnosis& d) {
  if (earlier.empty()) return;
  if (d.empty() || earlier.pos > d.pos) {
    std::swap(d, earlier);
  } else if (earlier.pos == d.pos) {
    // Earlier messages go to the front, so the order matches merge(earlier, d).
    d.msgs.insert(d.msgs.begin(), earlier.msgs.begin(), earlier.msgs.end());
  }
  earlier.msgs.clear();
}

void mergeSelf(Diagnosis& d) {
  const std::size_t n = d.msgs.size();
  // Reserving first keeps `d.msgs[i]` valid while push_back appends to the same vector. A
  // reallocation mid-loop would read freed storage. For example, 3 messages become 6, in the order
  // m0 m1 m2 m0 m1 m2.
  d.msgs.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) d.msgs.push_back(d.msgs[i]);
}

void setDiag(Diagnosis& d, std::size_t pos, Msg a) {
  d.pos = pos;
  // assign drops any messages the diagnosis held before.
  d.msgs.assign({a});
}
void setDiag(Diagnosis& d, std::size_t pos, Msg a, Msg b) {
  d.pos = pos;
  d.msgs.assign({a, b});
}
void setDiag(Diagnosis& d, std::size_t pos, Msg a, Msg b, Msg c) {
  d.pos = pos;
  d.msgs.assign({a, b, c});
}
void setDiag(Diagnosis& d, std::size_t pos, Msg a, Msg b, Msg c, Msg e) {
  d.pos = pos;
  d.msgs.assign({a, b, c, e});
}

void relabel(Diagnosis& d, std::string_view label) {
  // Found, Unexpected and Plain messages stay. The label is appended after them.
  std::erase_if(d.msgs, [](const Msg& m) { return m.kind == MsgKind::Expect; });
  d.msgs.push_back(expectMsg(label));
}

std::string showChar(char32_t c, char quote) {
  // Printed as the empty text; formatDiagnosis turns an empty found text into "end of input".
  if (c == kEndOfInput) return {};
  std::string s(1, quote);
  // Only the active quote and the backslash are escaped, so a single quote inside double quotes
  // prints as is.
  if (c == static_cast<char32_t>(quote) || c == '\\') {
    s += '\\';
    s += static_cast<char>(c);
  } else if (c < 32) {
    s += '\\';
    s += controlName(static_cast<unsigned char>(c));
  } else if (c == 127) {
    s += "\\DEL";
  } else if (c > 127) {
    // Code points above 127 print as a backslash and their decimal value, so U+20AC gives \8364.
    s += '\\';
    s += std::to_string(static_cast<unsigned long>(c));
  } else {
    s += static_cast<char>(c);
  }
  s += quote;
  return s;
}

namespace {

std::string textOf(const Msg& m) {
  // A message with text prints that text. Otherwise it names its character, in double quotes for
  // Found and single quotes for Unexpected.
  if (m.text.data() != nullptr) return std::string(m.text);
  return showChar(m.ch, m.kind == MsgKind::Found ? '"' : '\'');
}

// Drops empty texts and repetitions, keeping the first of each.
std::vector<std::string> clean(std::vector<std::string> texts) {
  std::vector<std::string> out;
  for (auto& t : texts)
    if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
  return out;
}

// ["x","y","z"] gives "x, y or z", and a single item gives that item alone.
std::string commasOr(const std::vector<std::string>& ms) {
  if (ms.empty()) return {};
  std::string s;
  for (std::size_t i = 0; i + 1 < ms.size(); ++i) {
    if (i > 0) s += ", ";
    s += ms[i];
  }
  if (ms.size() > 1) s += " or ";
  s += ms.back();
  return s;
}

std::string showMany(std::string_view prefix, std::vector<std::string> texts) {
  auto ms = clean(std::move(texts));
  // Nothing left after cleaning gives an empty line, which formatDiagnosis drops.
  if (ms.empty()) return {};
  if (prefix.empty()) return commasOr(ms);
  return std::string(prefix) + " " + commasOr(ms);
}

std::string positionText(const Source& src, std::size_t pos) {
  auto lc = src.position(pos);
  std::string s = "\"";
  s += src.name();
  // The header ends at the colon; formatDiagnosis starts every message on a new line after it.
  s += "\" (line " + std::to_string(lc.line) + ", column " + std::to_string(lc.column) + "):";
  return s;
}

}  // namespace

std::string formatDiagnosis(const Source& src, const Diagnosis& d) {
  std::string out = positionText(src, d.pos);
  if (d.msgs.empty()) return out + "unknown parse error";
  // One bucket per MsgKind, indexed by its value, which is 0 to 3.
  std::vector<std::string> by[4];
  for (const Msg& m : d.msgs) by[static_cast<int>(m.kind)].push_back(textOf(m));
  auto& found = by[static_cast<int>(MsgKind::Found)];
  auto& unexpected = by[static_cast<int>(MsgKind::Unexpected)];
  std::string foundLine;
  // Only the first Found message is shown, and only when there are no Unexpected messages.
  if (unexpected.empty() && !found.empty())
    foundLine = "unexpected " + (found.front().empty() ? std::string("end of input") : found.front());
  std::vector<std::string> lines = {foundLine, showMany("unexpected", unexpected),
                                    showMany("expecting", by[static_cast<int>(MsgKind::Expect)]),
                                    showMany("", by[static_cast<int>(MsgKind::Plain)])};
  // Cleaning drops empty and repeated lines. If every line is empty, only the header remains.
  for (const auto& line : clean(std::move(lines))) out += "\n" + line;
  return out;
}

std::string formatPlain(const Source& src, std::size_t pos, std::string_view message) {
  return positionText(src, pos) + "\n" + std::string(message);
}

}  // namespace quorvel
