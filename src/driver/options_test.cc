/*
 * Checks parseCommandLine against tables of argument lists, each row parsed on its own, and pins
 * the exact help text and the banner that doString and doTransforString build. Accepted rows must
 * give Outcome::Run with the expected src, dest, syntax, k and n. Erroneous rows must give
 * Outcome::Error with the exact message of the first problem. Help and version rows must give the
 * outcome that wins among them. Every failure is labelled with the arguments as describe renders
 * them.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

using Outcome = CommandLine::Outcome;

// Brackets each argument so that empty words and spaces stay visible in a failure: {"-k", ""}
// shows as "[-k][]".
std::string describe(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "]";
  return out;
}

// Long flags may be cut to a unique prefix ("--sr") and take "=" or the next word. Short flags
// take an attached value ("-k3", "-k=3"). Syntax values match a case-insensitive prefix. A
// repeated flag keeps its last value ("-k 2 -k 3" gives 3, "-dout -d=x" gives "x"). "-1" reads as
// not given, while other negatives and both int64 extremes are kept.
TEST(CommandLineTest, AcceptedForms) {
  using S = std::optional<VerifSyntax>;
  // The empty optional, standing for a K or n that was not given.
  constexpr std::optional<std::int64_t> kNone;
  constexpr auto R = VerifSyntax::Remopla;
  constexpr auto C = VerifSyntax::Cprover;
  struct Case {
    std::vector<std::string> args;
    std::string src, dest;
    S syntax;
    std::optional<std::int64_t> k, n;
  } cases[] = {
      {{}, "", "", std::nullopt, kNone, kNone},
      {{"--src", "in.txt", "-d", "out.rem"}, "in.txt", "out.rem", std::nullopt, kNone, kNone},
      {{"--src=in.txt", "--dest=o"}, "in.txt", "o", std::nullopt, kNone, kNone},
      {{"--sr", "a", "--de", "b"}, "a", "b", std::nullopt, kNone, kNone},
      {{"--d", "b", "--src="}, "", "b", std::nullopt, kNone, kNone},
      {{"-dout", "-d=x"}, "", "x", std::nullopt, kNone, kNone},
      // a long flag takes the next word whatever it looks like
      {{"--src", "--dest", "-d", "-k"}, "--dest", "-k", std::nullopt, kNone, kNone},
      {{"--syntax=CPROVER"}, "", "", C, kNone, kNone},
      {{"--syntax", "cp"}, "", "", C, kNone, kNone},
      {{"--sy=remopla"}, "", "", R, kNone, kNone},
      {{"--syntax", "REM"}, "", "", R, kNone, kNone},
      {{"--syntax", "c"}, "", "", C, kNone, kNone},
      {{"--syntax", "CProver"}, "", "", C, kNone, kNone},
      {{"-k3"}, "", "", std::nullopt, 3, kNone},
      {{"-k=3"}, "", "", std::nullopt, 3, kNone},
      {{"-k", "3"}, "", "", std::nullopt, 3, kNone},
      {{"-k", "-1"}, "", "", std::nullopt, kNone, kNone},
      {{"-k=0", "-n", "16"}, "", "", std::nullopt, 0, 16},
      {{"-k", "2", "-k", "3"}, "", "", std::nullopt, 3, kNone},
      {{"-k", "-3", "-n-0"}, "", "", std::nullopt, -3, 0},
      {{"-k", "007"}, "", "", std::nullopt, 7, kNone},
      {{"-k", "9223372036854775807", "-n", "-9223372036854775808"},
       "",
       "",
       std::nullopt,
       INT64_MAX,
       INT64_MIN},
      {{"--"}, "", "", std::nullopt, kNone, kNone},
  };
  // ASSERT stops at the first row that is not a Run, since the field checks below would mean
  // nothing for it.
  for (const auto& c : cases) {
    CommandLine got = parseCommandLine(c.args);
    // got.text is shown because it holds the error message when the outcome is wrong.
    ASSERT_EQ(got.outcome, Outcome::Run) << describe(c.args) << ": " << got.text;
    EXPECT_EQ(got.options.src, c.src) << describe(c.args);
    EXPECT_EQ(got.options.dest, c.dest) << describe(c.args);
    EXPECT_EQ(got.options.syntax, c.syntax) << describe(c.args);
    EXPECT_EQ(got.options.k, c.k) << describe(c.args);
    EXPECT_EQ(got.options.n, c.n) << describe(c.args);
  }
}

// A prefix matching several long flags lists all of them ("--" matches every one). A value flag at
// the end lacks its argument. Flags without a value refuse "=" even when it is empty. After -V the
// rest of the word is read as further short flags, hence "-=". Words after "--" are positional,
// and any positional word is refused. K and n take plain decimal with an optional leading minus
// that fits in int64, so "+3", " 3", "0x1F" and 2^63 fail. The last two rows show that an earlier
// -? or --help does not hide the first error.
TEST(CommandLineTest, ErrorsReportTheFirstOnly) {
  struct Case {
    std::vector<std::string> args;
    // The exact text of got.text, with no line break.
    std::string message;
  } cases[] = {
      {{"--x"}, "Unknown flag: --x"},
      {{"--x=1"}, "Unknown flag: --x"},
      {{"--srcs", "a"}, "Unknown flag: --srcs"},
      {{"-s"}, "Unknown flag: -s"},
      {{"-h"}, "Unknown flag: -h"},
      {{"-v"}, "Unknown flag: -v"},
      {{"-V=", "x"}, "Unknown flag: -="},
      {{"--s", "a"}, "Ambiguous flag '--s', could be any of: src syntax"},
      {{"--s=a"}, "Ambiguous flag '--s', could be any of: src syntax"},
      {{"--=a"}, "Ambiguous flag '--', could be any of: src dest syntax help version"},
      {{"--src"}, "Flag requires argument: --src"},
      {{"--sr"}, "Flag requires argument: --sr"},
      {{"-d"}, "Flag requires argument: -d"},
      {{"-k"}, "Flag requires argument: -k"},
      {{"-V", "-n"}, "Flag requires argument: -n"},
      {{"--version=1"}, "Unhandled argument to flag, none expected: --version=1"},
      {{"--he="}, "Unhandled argument to flag, none expected: --he="},
      {{"foo"}, "Unhandled argument, none expected: foo"},
      {{""}, "Unhandled argument, none expected: "},
      {{"-"}, "Unhandled argument, none expected: -"},
      {{"--", "-k", "3"}, "Unhandled argument, none expected: -k"},
      {{"-k", "abc"}, "Could not read as type Int, \"abc\""},
      {{"-k="}, "Could not read as type Int, \"\""},
      {{"-k", "+3"}, "Could not read as type Int, \"+3\""},
      {{"-k", " 3"}, "Could not read as type Int, \" 3\""},
      {{"-k", "0x1F"}, "Could not read as type Int, \"0x1F\""},
      {{"-k", "-"}, "Could not read as type Int, \"-\""},
      {{"-n", "a\"b\\c\td\x0eH"}, "Could not read as type Int, \"a\\\"b\\\\c\\td\\SO\\&H\""},
      {{"-k", "9223372036854775808"}, "Could not read as type Int, \"9223372036854775808\""},
      {{"-k", "-9223372036854775809"}, "Could not read as type Int, \"-9223372036854775809\""},
      {{"-k", "99999999999999999999999"}, "Could not read as type Int, \"99999999999999999999999\""},
      {{"--syntax="}, "Ambiguous read, could be any of: remopla cprover"},
      {{"--syntax=rm"}, "Could not read, expected one of: remopla cprover"},
      {{"--syntax", "remoplax"}, "Could not read, expected one of: remopla cprover"},
      {{"--help", "--bogus"}, "Unknown flag: --bogus"},
      {{"-?", "-k", "x", "--bogus"}, "Could not read as type Int, \"x\""},
  };
  // EXPECT rather than ASSERT, so every wrong row is reported in one run.
  for (const auto& c : cases) {
    CommandLine got = parseCommandLine(c.args);
    EXPECT_EQ(got.outcome, Outcome::Error) << describe(c.args);
    EXPECT_EQ(got.text, c.message) << describe(c.args);
  }
}

// Help wins whatever the order, and short flags can be grouped: "-V?" is Help, while "-Vk3" is
// Version and still reads k.
TEST(CommandLineTest, HelpWinsOverVersion) {
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
  } cases[] = {
      {{"--help"}, Outcome::Help},
      {{"-?"}, Outcome::Help},
      {{"--h"}, Outcome::Help},
      {{"--version", "--help"}, Outcome::Help},
      {{"-V?"}, Outcome::Help},
      {{"-V"}, Outcome::Version},
      {{"--v"}, Outcome::Version},
      {{"-VV", "-k", "1"}, Outcome::Version},
      {{"-Vk3"}, Outcome::Version},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCommandLine(c.args).outcome, c.outcome) << describe(c.args);
  // The options are parsed in full even when the outcome is Version.
  EXPECT_EQ(parseCommandLine(std::vector<std::string>{"-Vk3"}).options.k, 3);
  EXPECT_EQ(parseCommandLine(std::vector<std::string>{"-V"}).text, "The quorvel program\n");
}

// Column layout and wording are exact, so any change to a flag's text has to be made here as well.
TEST(CommandLineTest, HelpTextIsExact) {
  EXPECT_EQ(helpText(),
            "The quorvel program\n"
            "\n"
            "quorvel [OPTIONS]\n"
            "\n"
            "Common flags:\n"
            "         --src=ITEM            Source file!\n"
            "  -d     --dest=ITEM           Destination file!\n"
            "         --syntax=VERIFSYNTAX  Verification syntax to translate to: Remopla\n"
            "                               or Cprover.\n"
            "  -k=INT                       Value of the context switch budget.\n"
            "  -n=INT                       Number of integer bits size for Remopla.\n"
            "  -?     --help                Display help message\n"
            "  -V     --version             Print version information\n");
}

// The Remopla banner carries the bits line; in these cases L is printed as 0 and K as given.
TEST(BannerTest, RemoplaAndCprover) {
  Quorvel o;
  o.src = "in.txt";
  o.dest = "out.rem";
  o.syntax = VerifSyntax::Remopla;
  o.k = 1;
  o.n = 8;
  EXPECT_EQ(doString(o),
            "\nPerforming a code-to-code transformation:"
            "\n\t_ From \"in.txt\" file."
            "\n\t_ To \"out.rem\" file."
            "\n\t_ With the Remopla syntax."
            "\n\t_ Default number of bits =8."
            "\n\t_  ( K = 1 ; L = 0 ).");
  // With Cprover the bits line goes even though n is still 8, and a negative K is printed
  // unchanged.
  o.syntax = VerifSyntax::Cprover;
  o.k = -3;
  o.dest = "out.c";
  EXPECT_EQ(doString(o),
            "\nPerforming a code-to-code transformation:"
            "\n\t_ From \"in.txt\" file."
            "\n\t_ To \"out.c\" file."
            "\n\t_ With the CPROVER \"family\" syntax."
            "\n\t_  ( K = -3 ; L = 0 ).");
  // The most negative K is printed in full, with no overflow in its formatting.
  EXPECT_EQ(doTransforString(INT64_MIN, 0), "\n\t_  ( K = -9223372036854775808 ; L = 0 ).");
}

}  // namespace
}  // namespace quorvel
