// Diagnoses of the parser: what was found and what was expected at one
// position, merged across alternatives, and their printed form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "parser/source.h"

namespace quorvel {

// Message kinds in the order in which the printed form lists them.
enum class MsgKind : unsigned char { Found, Unexpected, Expect, Plain };

struct Msg {
  MsgKind kind;
  // A Found message, and an Unexpected message without text, name the
  // character `ch` (kEndOfInput for the end of the input).
  char32_t ch = kEndOfInput;
  std::string_view text{};  // static text; null data for a character message
};

inline Msg foundMsg(char32_t c) { return Msg{MsgKind::Found, c, {}}; }
inline Msg unexpectedChar(char32_t c) { return Msg{MsgKind::Unexpected, c, {}}; }
inline Msg unexpectedMsg(std::string_view t) { return Msg{MsgKind::Unexpected, 0, t}; }
inline Msg expectMsg(std::string_view t) { return Msg{MsgKind::Expect, 0, t}; }

// A position (code point index) and messages; no messages means nothing is
// known, and such a diagnosis gives way to any other in a merge.
struct Diagnosis {
  std::size_t pos = 0;
  std::vector<Msg> msgs;
  bool empty() const { return msgs.empty(); }
};

// The later position wins whole; at equal positions the messages of `first`
// come before those of `second`.
Diagnosis merge(Diagnosis first, Diagnosis second);
// In place, for the parser, whose frames stay small on deep input:
// d = merge(d, later), and d = merge(earlier, d). The argument that is not d
// is left empty.
void mergeLater(Diagnosis& d, Diagnosis& later);
void mergeEarlier(Diagnosis& earlier, Diagnosis& d);
// d = merge(copy of d, d).
void mergeSelf(Diagnosis& d);
// d becomes a diagnosis at pos with the given messages.
void setDiag(Diagnosis& d, std::size_t pos, Msg a);
void setDiag(Diagnosis& d, std::size_t pos, Msg a, Msg b);
void setDiag(Diagnosis& d, std::size_t pos, Msg a, Msg b, Msg c);
void setDiag(Diagnosis& d, std::size_t pos, Msg a, Msg b, Msg c, Msg e);
// Replaces every expectation by the single expectation `label`.
void relabel(Diagnosis& d, std::string_view label);

// A character between double quotes (quote = '"') or single quotes, escaped
// as the messages show it; the end of the input gives the empty text.
std::string showChar(char32_t c, char quote = '"');

// The printed diagnosis, without a final line break.
std::string formatDiagnosis(const Source& src, const Diagnosis& d);
// A diagnosis that holds a single free message.
std::string formatPlain(const Source& src, std::size_t pos, std::string_view message);

}  // namespace quorvel
