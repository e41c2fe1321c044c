/*
 * Turns the program's argument words into a CommandLine: a filled Quorvel options record, or a
 * Help, Version or Error outcome with its text. One table, kFlags, drives both the parsing and the
 * help text, so a flag added there is accepted and listed. Reader walks the words once; long and
 * short forms and bare words each have their own path, and all end in set(), which stores the
 * value or records the first error. Once an error is recorded, the remaining words are not
 * examined.
 */
#include "driver/options.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "model/repr.h"

namespace quorvel {

namespace {

enum class Field { Src, Dest, Syntax, K, N, Help, Version };

struct Flag {
  Field field;
  // Each character is a separate short name; the lookup in shortFlags also needs every letter to
  // be unique across the table.
  std::string_view letters;   // one-letter names
  std::string_view longName;  // empty when there is none
  std::string_view placeholder;  // empty for a flag without value
  std::string_view help;
};

// In the order of the help text; lookups of ambiguous names list matches in
// this order too.
constexpr Flag kFlags[] = {
    {Field::Src, "", "src", "ITEM", "Source file!"},
    {Field::Dest, "d", "dest", "ITEM", "Destination file!"},
    {Field::Syntax, "", "syntax", "VERIFSYNTAX", "Verification syntax to translate to: Remopla or Cprover."},
    {Field::K, "k", "", "INT", "Value of the context switch budget."},
    {Field::N, "n", "", "INT", "Number of integer bits size for Remopla."},
    {Field::Help, "?", "help", "", "Display help message"},
    {Field::Version, "V", "version", "", "Print version information"},
};

constexpr std::string_view kProgram = "quorvel";
constexpr std::size_t kHelpWidth = 80;

bool takesValue(const Flag& f) { return !f.placeholder.empty(); }


// A signed decimal integer that fits 64 bits: an optional "-", then digits.
std::optional<std::int64_t> readInt(std::string_view text) {
  // Only a leading "-" is allowed as a sign; "+5", " 5" and "" are all refused.
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Accumulate negatively so that the most negative value fits.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Refuses the digit when value * 10 - digit would fall below the minimum. For example,
    // "9223372036854775808" reaches exactly kMin, which is accepted only with a leading "-".
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The positive counterpart of kMin does not fit in 64 bits.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The byte length of the character at the start of text in the locale's
// encoding, so that an unknown letter is echoed whole.
std::size_t charLength(std::string_view text) {
  std::mbstate_t state{};
  std::size_t n = std::mbrlen(text.data(), text.size(), &state);
  // A null, invalid or truncated sequence counts as one byte, so the scan always moves forward.
  if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return 1;
  return n;
}

class Reader {
 public:
  explicit Reader(std::span<const std::string> args) : args_(args) {}

  CommandLine run() {
    // pos_ is shared with longFlag and shortFlags, which move it past a value they take from the
    // next word.
    while (pos_ < args_.size() && !failed()) {
      const std::string& word = args_[pos_++];
      // Whatever follows "--" is treated as a bare word, and every bare word is an error. A
      // trailing "--" simply ends the scan.
      if (word == "--") {
        if (pos_ < args_.size()) positional(args_[pos_]);
        break;
      }
      // A lone "-" and any word not starting with "-" fall through to positional; "---x" becomes a
      // long flag named "-x".
      if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
        longFlag(word);
      } else if (word.size() >= 2 && word[0] == '-' && word[1] != '-') {
        shortFlags(word);
      } else {
        positional(word);
      }
    }
    // Help and version are only recorded during the scan, so an error anywhere in the words wins
    // over them, and help wins over version.
    if (failed()) return result_;
    if (help_) {
      result_.outcome = CommandLine::Outcome::Help;
      result_.text = helpText();
    } else if (version_) {
      result_.outcome = CommandLine::Outcome::Version;
      result_.text = versionText();
    }
    return result_;
  }

 private:
  bool failed() const { return result_.outcome == CommandLine::Outcome::Error; }

  void fail(std::string message) {
    result_.outcome = CommandLine::Outcome::Error;
    result_.text = std::move(message);
  }

  void positional(const std::string& word) { fail("Unhandled argument, none expected: " + word); }

  void longFlag(const std::string& word) {
    std::string_view body = std::string_view(word).substr(2);
    std::size_t eq = body.find('=');
    // Without "=", name is the whole body and value stays empty, so the value is then taken from
    // the next word.
    std::string_view name = body.substr(0, eq);
    std::optional<std::string_view> value;
    if (eq != std::string_view::npos) value = body.substr(eq + 1);

    const Flag* match = nullptr;
    std::vector<const Flag*> candidates;
    // An exact name wins even when it is also a prefix of others. Otherwise a unique prefix is
    // accepted, so "--sy" means "--syntax". An empty name such as in "--=x" is a prefix of all
    // five long names and is reported as ambiguous.
    for (const Flag& f : kFlags) {
      if (f.longName.empty()) continue;
      if (f.longName == name) {
        match = &f;
        break;
      }
      if (f.longName.starts_with(name)) candidates.push_back(&f);
    }
    if (!match) {
      if (candidates.empty()) return fail("Unknown flag: --" + std::string(name));
      if (candidates.size() > 1) {
        std::string message = "Ambiguous flag '--" + std::string(name) + "', could be any of:";
        for (const Flag* f : candidates) {
          message += ' ';
          message += f->longName;
        }
        return fail(message);
      }
      match = candidates.front();
    }

    if (!takesValue(*match)) {
      if (value) return fail("Unhandled argument to flag, none expected: " + word);
      return set(*match, "");
    }
    // A value after "=" may be empty. A value in the next word is taken even if it begins with
    // "-".
    if (value) return set(*match, *value);
    if (pos_ >= args_.size()) return fail("Flag requires argument: " + word);
    set(*match, args_[pos_++]);
  }

  void shortFlags(const std::string& word) {
    std::string_view rest = std::string_view(word).substr(1);
    while (!rest.empty() && !failed()) {
      // Splitting by locale character keeps a multibyte letter whole in the message. Such a letter
      // has len > 1 and never matches a flag.
      std::size_t len = charLength(rest);
      std::string_view letter = rest.substr(0, len);
      rest.remove_prefix(len);
      const Flag* match = nullptr;
      for (const Flag& f : kFlags)
        if (len == 1 && f.letters.find(letter[0]) != std::string_view::npos) match = &f;
      if (!match) return fail("Unknown flag: -" + std::string(letter));
      // Flags without values can be grouped, as in "-?V".
      if (!takesValue(*match)) {
        set(*match, "");
        continue;
      }
      // The rest of the word is the value, with one leading "=" dropped: "-k3" and "-k=3" both
      // give 3, and "-k=" gives an empty value that readInt refuses.
      if (!rest.empty()) {
        if (rest[0] == '=') rest.remove_prefix(1);
        return set(*match, rest);
      }
      if (pos_ >= args_.size()) return fail("Flag requires argument: -" + std::string(letter));
      return set(*match, args_[pos_++]);
    }
  }

  // A repeated flag overwrites the earlier value.
  void set(const Flag& flag, std::string_view value) {
    Quorvel& o = result_.options;
    switch (flag.field) {
      case Field::Src: o.src = value; return;
      case Field::Dest: o.dest = value; return;
      case Field::Help: help_ = true; return;
      case Field::Version: version_ = true; return;
      case Field::K:
      case Field::N: {
        auto v = readInt(value);
        if (!v) return fail("Could not read as type Int, " + quotedText(value));
        std::optional<std::int64_t>& field = flag.field == Field::K ? o.k : o.n;
        // An argument of -1 leaves the budget or bit count unset, as if the flag had not been
        // given.
        field = *v == -1 ? std::nullopt : v;
        return;
      }
      case Field::Syntax: {
        std::string text;
        // Names are compared ignoring ASCII case, and a unique prefix is enough: "C" selects
        // cprover.
        for (char c : value) text += lower(c);
        static constexpr std::pair<std::string_view, VerifSyntax> kNames[] = {
            {"remopla", VerifSyntax::Remopla}, {"cprover", VerifSyntax::Cprover}};
        std::vector<VerifSyntax> prefixed;
        for (const auto& [name, variant] : kNames) {
          if (name == text) {
            o.syntax = variant;
            return;
          }
          if (name.starts_with(text)) prefixed.push_back(variant);
        }
        if (prefixed.size() == 1) {
          o.syntax = prefixed.front();
          return;
        }
        // An empty value is a prefix of both names and ends up as ambiguous.
        if (prefixed.empty()) return fail("Could not read, expected one of: remopla cprover");
        return fail("Ambiguous read, could be any of: remopla cprover");
      }
    }
  }

  std::span<const std::string> args_;
  std::size_t pos_ = 0;
  bool help_ = false;
  bool version_ = false;
  CommandLine result_;
};

// Pads to width but never shortens, so a longer text pushes the help column right.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string> args) { return Reader(args).run(); }

std::string versionText() { return "The " + std::string(kProgram) + " program\n"; }

std::string helpText() {
  struct Row {
    std::string names1, names2;
    std::string_view help;
  };
  std::vector<Row> rows;
  std::size_t width1 = 0, width2 = 0;
  for (const Flag& f : kFlags) {
    // The first column holds the short names and the second the long name. The value placeholder
    // goes on the long name, or on the first letter when there is no long name: "-k=INT" but
    // "--dest=ITEM".
    Row row{"  ", " ", f.help};
    std::string valueSuffix = takesValue(f) ? "=" + std::string(f.placeholder) : "";
    bool placed = false;
    for (std::size_t i = 0; i < f.letters.size(); ++i) {
      if (i > 0) row.names1 += ' ';
      row.names1 += '-';
      row.names1 += f.letters[i];
      if (i == 0 && f.longName.empty()) {
        row.names1 += valueSuffix;
        placed = true;
      }
    }
    if (!f.longName.empty()) row.names2 += "--" + std::string(f.longName) + (placed ? "" : valueSuffix);
    width1 = std::max(width1, row.names1.size());
    width2 = std::max(width2, row.names2.size());
    rows.push_back(std::move(row));
  }

  // With the current table, width1 is 8 ("  -k=INT") and width2 is 21 (" --syntax=VERIFSYNTAX").
  // That makes indent 31 and limit 49, and continuation lines start under the help column.
  std::size_t indent = width1 + width2 + 2;
  std::size_t limit = kHelpWidth - indent;
  std::string out = versionText() + "\n" + std::string(kProgram) + " [OPTIONS]\n\nCommon flags:\n";
  for (const Row& row : rows) {
    out += padded(row.names1, width1) + padded(row.names2, width2);
    // Words are joined to a piece while it stays shorter than the limit.
    std::string piece = "  ";
    bool first = true;
    std::string_view rest = row.help;
    while (true) {
      std::size_t blank = rest.find(' ');
      std::string_view word = rest.substr(0, blank);
      // On the first line the piece starts with two spaces, which count toward its size. A word
      // placed into an empty piece is placed even if it is longer than the limit.
      bool pieceEmpty = first ? piece.size() == 2 : piece.empty();
      if (pieceEmpty || piece.size() + 1 + word.size() < limit) {
        if (!pieceEmpty) piece += ' ';
        piece += word;
      } else {
        out += piece + "\n" + std::string(indent, ' ');
        piece = std::string(word);
        first = false;
      }
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
    out += piece + "\n";
  }
  return out;
}

std::string doTransforString(std::int64_t k, std::int64_t l) {
  return "\n\t_  ( K = " + std::to_string(k) + " ; L = " + std::to_string(l) + " ).";
}

std::string doString(const Quorvel& o) {
  std::string out = "\nPerforming a code-to-code transformation:";
  out += "\n\t_ From \"" + o.src + "\" file.";
  out += "\n\t_ To \"" + o.dest + "\" file.";
  bool remopla = o.syntax == VerifSyntax::Remopla;
  out += "\n\t_ With the ";
  out += remopla ? "Remopla syntax" : "CPROVER \"family\" syntax";
  out += ".";
  // o.n must be set for Remopla and o.k must always be set; value() throws otherwise.
  if (remopla) out += "\n\t_ Default number of bits =" + std::to_string(o.n.value()) + ".";
  out += doTransforString(o.k.value(), 0);
  return out;
}

}  // namespace quorvel
