/*
 * Runs the tool once, in a fixed order: read the command line, refuse unusable options, refuse a
 * too-small stack, print the banner, parse, check the input, refuse a destination that is the
 * source, then write the sequentialized program. Progress lines and refusals go to standard
 * output. Failure lines go to standard error, always after standard output has been flushed. run
 * turns any exception into one failure line with status 1, and finish turns an unwritable standard
 * output into a failure as well.
 */
#include "driver/run.h"

#include <sys/stat.h>

#include <cerrno>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "backends/cprover.h"
#include "backends/remopla.h"
#include "base/failure.h"
#include "base/files.h"
#include "base/large_stack.h"
#include "base/writer.h"
#include "check/input_check.h"
#include "driver/parse_file.h"
#include "seq/seq.h"

namespace quorvel {

namespace {

// Appended to refusals of missing options; the missing-source refusal has no hint.
const char kHint[] = "\n Use ./quorvel --help for details.";

// A path that cannot be examined counts as missing.
bool isFileNotDirectory(const std::string& path) {
  struct stat st;
  // stat follows links; a directory, or any path stat fails on, counts as not a file.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Everything already printed must come before the failure line.
void failureLine(std::string_view line) {
  std::cout.flush();
  std::cerr << line << '\n';
}

std::string describe(std::string_view program, const FileFailure& f) {
  // For example: "quorvel: in.txt: openFile: does not exist (" followed by the system text and
  // ")".
  return std::string(program) + ": " + f.path + ": " + f.operation + ": " + f.kind + " (" + f.osText + ")";
}

// Whether both paths name one file, through whatever links.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Device and inode are compared; if either stat fails, such as for a destination not yet made,
  // the answer is false and writing goes ahead.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void writeDestination(const Quorvel& options, const ConcProgram* program) {
  writeFile(options.dest, [&](Writer& out) {
    const Program* sequential = concToSeq3(*options.k, program);
    // Only when sharesStatements(K) is false are the writers told that statements are unshared, so
    // they skip the scan that WriterVouch checks agrees.
    auto statements = sharesStatements(*options.k) ? writers::Statements::Unknown : writers::Statements::Unshared;
    if (options.syntax == VerifSyntax::Remopla)
      remopla::transProg(out, *options.n, sequential, statements);
    else
      cprover::transProgCP(out, sequential, statements);
  }, [] {
    // The text may go to the console's own file, after the lines before it.
    std::cout.flush();
    // Both console streams are flushed, so earlier lines stay ahead of the file's text.
    std::cerr.flush();
  });
}

// Console output that could not be written must not end as a success.
int finish(int status, std::string_view program) {
  // errno is cleared so that a value after the flush can be blamed on it; without one, EIO is
  // reported.
  errno = 0;
  std::cout.flush();
  // A failed status keeps its own code and line; only a would-be success becomes 1.
  if (std::cout || status != 0) return status;
  int err = errno != 0 ? errno : EIO;
  std::cerr << describe(program, FileFailure::fromErrno("<stdout>", "hPutBuf", err)) << '\n';
  return 1;
}

int runChecked(std::span<const std::string> args, std::string_view program) {
  CommandLine line = parseCommandLine(args);
  switch (line.outcome) {
    case CommandLine::Outcome::Error:
      // Command-line errors go to standard error, while refusals of option values go to standard
      // output.
      failureLine(line.text);
      return 1;
    case CommandLine::Outcome::Help:
    case CommandLine::Outcome::Version:
      std::cout << line.text;
      return 0;
    case CommandLine::Outcome::Run:
      break;
  }
  const Quorvel& options = line.options;
  // Checked before the stack, so option mistakes are reported even on a tiny stack.
  if (auto message = refusal(options)) {
    std::cout << *message << '\n';
    return 1;
  }
  // Where no thread with a larger stack can be made and this one is tiny.
  if (const std::size_t stack = currentStack().bytes; stack < kLeastStackBytes) {
    // Sizes are in KiB, truncated by the shift: 65536 bytes prints as 64.
    failureLine(std::string(program) + ": the stack is too small for a translation: " + std::to_string(stack >> 10) +
                " KiB can be used, " + std::to_string(kLeastStackBytes >> 10) + " KiB are needed");
    return 1;
  }

  // Printed only after refusal passed, since doString relies on K and, for Remopla, on n.
  std::cout << doString(options) << '\n';
  std::cout << "\nParsing .." << '\n';
  const ConcProgram* parsed = parseProg(options.src);
  if (!parsed) {
    std::cout << ":( Exit: Parse error ):" << '\n';
    return 1;
  }
  std::cout << "\nTransforming .." << '\n';
  std::cout << "\nTranslating .." << '\n';
  // Bits are checked only for Remopla; for Cprover they stay empty even if -n was given.
  std::optional<std::int64_t> bits;
  if (options.syntax == VerifSyntax::Remopla) bits = options.n;
  if (auto violation = checkInput(*options.k, parsed, bits)) {
    failureLine(std::string(program) + ": " + options.src + ": " + *violation);
    return 1;
  }
  // Done last before writing, so the source is never truncated by opening it as the destination.
  if (sameFile(options.src, options.dest)) {
    failureLine(std::string(program) + ": " + options.dest + ": the destination is the source file " + options.src);
    return 1;
  }
  writeDestination(options, parsed);
  std::cout << "\nTransformation done! Output: " << options.dest << " file." << '\n';
  std::cout << "\n" << '\n';
  return 0;
}

}  // namespace

std::string programName(const char* argv0) {
  // A null or empty argv[0] gives the default name; otherwise the text after the last '/', so
  // "/usr/local/bin/qv" gives "qv".
  if (!argv0 || !*argv0) return "quorvel";
  std::string_view path(argv0);
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The order of the checks decides which single message is shown: syntax, then source, destination,
// whether the source exists, K, and n for Remopla.
std::optional<std::string> refusal(const Quorvel& o) {
  if (!o.syntax)
    return std::string(
               "Please specify to which verification syntax you would like your transformed code to be written in: "
               "REMOPLA or CPROVER.") +
           kHint;
  if (o.src.empty()) return std::string("Specify a source file please ..") + kHint;
  if (o.dest.empty()) return std::string("Specify a destination file please ..") + kHint;
  if (!isFileNotDirectory(o.src)) return "The source file you specified \"" + o.src + "\" does not exist.";
  if (!o.k) return std::string("Specify a value for the context switch budget K ..") + kHint;
  if (o.syntax == VerifSyntax::Remopla && !o.n)
    return std::string("You need to specify a value for the Remopla default integer size.") + kHint;
  return std::nullopt;
}

int run(std::span<const std::string> args, std::string_view program) {
  int status;
  // Every path through the handlers sets status before finish.
  try {
    status = runChecked(args, program);
  } catch (const FileFailure& f) {
    failureLine(describe(program, f));
    status = 1;
  } catch (const ProgramFailure& f) {
    failureLine(std::string(program) + ": " + f.what());
    status = 1;
  } catch (const std::bad_alloc&) {
    failureLine(std::string(program) + ": out of memory");
    status = 1;
  } catch (const std::exception& e) {
    failureLine(std::string(program) + ": " + e.what());
    status = 1;
  }
  return finish(status, program);
}

}  // namespace quorvel
