// One test of the verdict suite: translates a program of programs/ with
// budget K into C, compiles the result with the explorer of explore.c and
// compares the verdict with the one the program states.
//
// A program states its verdicts in a comment after its last procedure, which
// the parser skips, on lines of this form (any number of them, one K each at
// most):
//
//   verdict: K=0 SAFE, K=1 UNSAFE
//
//   verdict: K=0 SAFE, K=1 REFUSED(atomic)
//
// SAFE: no assertion fails in any run, and no run was cut short (by the
// budget of 4000 choices, or by spinning 100 ms without a choice); UNSAFE: an
// assertion fails in some run; REFUSED(WORDS): the translator refuses the
// program (status 1, destination not written) with a message on standard
// error that holds WORDS as whole words, outside the program's path, so that
// a refusal for another reason does not pass. The explorer takes nondet_bool
// false first, then true, and nondet_int from -1 to 2.
//
// An UNSAFE or failing result prints the choices of the run that fails; with
// --keep the files stay, and "probe --replay CHOICES" runs that run again
// (under a debugger, say) against out.c.
//
// With --translated FILE.c instead of --program and --k, a hand-written file
// in the shape of a translation is explored; its line "expect: WORD" names
// the explorer's first word (SAFE, UNSAFE or INCOMPLETE). This tests the
// explorer itself.
//
// The explorer runs the program again and again in one process and merges
// repeated states, so the translated main is marked: after its local
// declarations it registers every global variable and every local, which
// each run puts back to its first value; all but bNonDet make up the state.
// Each draw line of main becomes a numbered place: there nothing but main is
// pending, and bNonDet is about to be overwritten.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string quorvel, cc, checker, explorer, program, translated;
  long k = -1;
  bool keep = false;
};

[[noreturn]] void harnessError(const std::string& message) {
  std::cerr << "semantic_verdict: " << message << "\n";
  std::exit(2);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) harnessError("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

struct Verdict {
  std::string text;     // as stated: SAFE, UNSAFE or REFUSED(WORDS)
  std::string refusal;  // WORDS of a refusal, else empty
};

// The verdict stated for each K.
std::map<long, Verdict> statedVerdicts(const std::string& text) {
  static const std::regex item(R"(K=([0-9]+) (SAFE|UNSAFE|REFUSED\((\w+(?: \w+)*)\)))");
  std::map<long, Verdict> verdicts;
  for (const std::string& raw : linesOf(text)) {
    std::string line = trim(raw);
    if (line.rfind("verdict:", 0) != 0) continue;
    std::istringstream items(line.substr(8));
    for (std::string entry; std::getline(items, entry, ',');) {
      std::smatch m;
      std::string e = trim(entry);
      if (!std::regex_match(e, m, item)) harnessError("cannot read the verdict \"" + e + "\" in: " + line);
      long k = std::stol(m[1]);
      if (!verdicts.emplace(k, Verdict{m[2], m[3]}).second) harnessError("two verdicts for K=" + std::to_string(k));
    }
  }
  return verdicts;
}

// Whether a refusal message holds the words, as whole words outside every
// mention of the program's path (whose file name may well repeat them).
bool namesWords(std::string message, const std::string& path, const std::string& words) {
  for (std::size_t at; (at = message.find(path)) != std::string::npos;) message.replace(at, path.size(), " ");
  return std::regex_search(message, std::regex(R"((^|\W))" + words + R"((\W|$))"));
}

// Exit status of a process, or 128 + the signal that ended it.
int runProcess(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) harnessError("cannot start " + argv[0] + ": " + std::strerror(failed));
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) harnessError("waitpid failed for " + argv[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The translated C text with main marked for the explorer (see the top).
// A #line after the added lines keeps the line numbers of the translation.
std::string markMain(const std::string& text) {
  static const std::regex global(R"((int|_Bool) ([A-Za-z][A-Za-z0-9_]*)( = -?[0-9]+)?;)");
  static const std::regex local(R"(  (int|_Bool) ([A-Za-z][A-Za-z0-9_]*)( = -?[0-9]+)?;)");
  static const std::regex draw(R"(( *)bNonDet = nondet_bool\(\);)");
  std::vector<std::string> lines = linesOf(text);
  std::size_t at = 0;
  auto find = [&](const std::string& start, const char* what) {
    while (at < lines.size() && lines[at].rfind(start, 0) != 0) ++at;
    if (at == lines.size()) harnessError(std::string("the translation has no ") + what);
    return at;
  };

  std::vector<std::string> state;
  std::size_t first = find("//-- Global Variables", "global declarations") + 1;
  std::size_t last = find("//-- Another instrumentation variable", "bNonDet comment");
  for (std::size_t i = first; i < last; ++i) {
    std::smatch m;
    if (lines[i].empty() || lines[i].rfind("//--", 0) == 0) continue;
    if (!std::regex_match(lines[i], m, global)) harnessError("cannot read the global declaration: " + lines[i]);
    state.push_back(m[2]);
  }
  if (last + 1 >= lines.size() || lines[last + 1] != "_Bool bNonDet;") harnessError("bNonDet is not declared");

  std::size_t mainLine = find("void main()", "main");
  if (mainLine + 1 >= lines.size() || lines[mainLine + 1] != "{") harnessError("main has no opening brace");
  std::size_t body = mainLine + 2;
  for (std::smatch m; body < lines.size() && std::regex_match(lines[body], m, local); ++body) state.push_back(m[2]);

  std::string out;
  for (std::size_t i = 0; i < body; ++i) out += lines[i] + "\n";
  for (const std::string& n : state) out += "  qv_watch(&" + n + ", sizeof " + n + ", 1);\n";
  out += "  qv_watch(&bNonDet, sizeof bNonDet, 0);\n";
  out += "#line " + std::to_string(body + 1) + "\n";
  int places = 0;
  for (std::size_t i = body; i < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, draw))
      out += std::string(m[1]) + "bNonDet = qv_point(" + std::to_string(places++) + ");\n";
    else
      out += lines[i] + "\n";
  }
  if (places == 0) harnessError("main has no draw line");
  return out;
}

struct Exploration {
  std::string verdict;  // SAFE, UNSAFE, INCOMPLETE or ERROR
  std::string report;   // the explorer's output
};

Exploration explore(const Options& o, const fs::path& dir, const fs::path& translation) {
  fs::path probe = dir / "probe.c";
  std::ofstream(probe) << markMain(readFile(translation));
  fs::path binary = dir / "probe";
  int cc = runProcess({o.cc, "-std=gnu11", "-w", "-O1", "-pipe", "-include", o.checker, probe.string(), o.explorer, "-o",
                       binary.string()},
                      dir / "cc.out", dir / "cc.err");
  if (cc != 0) return {"ERROR", "the translation does not compile:\n" + readFile(dir / "cc.err")};
  int status = runProcess({binary.string()}, dir / "explore.out", dir / "explore.err");
  std::string report = readFile(dir / "explore.out") + readFile(dir / "explore.err");
  std::string word = report.substr(0, report.find_first_of(":\n"));
  if (status != 0 || (word != "SAFE" && word != "UNSAFE" && word != "INCOMPLETE")) return {"ERROR", report};
  return {word, report};
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--keep") {
      o.keep = true;
      continue;
    }
    if (i + 1 == argc) harnessError("missing value after " + flag);
    std::string value = argv[++i];
    if (flag == "--quorvel") o.quorvel = value;
    else if (flag == "--cc") o.cc = value;
    else if (flag == "--checker") o.checker = value;
    else if (flag == "--explorer") o.explorer = value;
    else if (flag == "--program") o.program = value;
    else if (flag == "--translated") o.translated = value;
    else if (flag == "--k") o.k = std::stol(value);
    else harnessError("unknown flag " + flag);
  }
  if (o.cc.empty() || o.checker.empty() || o.explorer.empty())
    harnessError("usage: semantic_verdict --cc CC --checker checker.h --explorer libexplore.a "
                 "(--quorvel QUORVEL --program FILE --k K | --translated FILE.c) [--keep]");
  if (o.translated.empty() && (o.quorvel.empty() || o.program.empty() || o.k < 0))
    harnessError("--program needs --quorvel and --k");
  return o;
}

// A fresh directory of its own, removed at the end unless kept.
struct WorkDir {
  fs::path path;
  bool keep;
  explicit WorkDir(bool keepIt) : keep(keepIt) {
    std::string pattern = (fs::temp_directory_path() / "quorvel-semantic-XXXXXX").string();
    if (!mkdtemp(pattern.data())) harnessError("cannot make a temporary directory");
    path = pattern;
  }
  ~WorkDir() {
    std::error_code ignored;
    if (keep)
      std::cout << "files kept in " << path.string() << "\n";
    else
      fs::remove_all(path, ignored);
  }
};

int checkTranslated(const Options& o) {
  static const std::regex expectLine(R"(expect: (SAFE|UNSAFE|INCOMPLETE))");
  std::smatch m;
  std::string text = readFile(o.translated);
  if (!std::regex_search(text, m, expectLine)) harnessError(o.translated + " has no line \"expect: WORD\"");
  std::string expected = m[1];
  WorkDir dir(o.keep);
  Exploration got = explore(o, dir.path, o.translated);
  std::cout << got.report;
  std::cout << "expected " << expected << ", got " << got.verdict << "\n";
  return got.verdict == expected ? 0 : 1;
}

int checkProgram(const Options& o) {
  std::map<long, Verdict> verdicts = statedVerdicts(readFile(o.program));
  auto stated = verdicts.find(o.k);
  if (stated == verdicts.end()) harnessError(o.program + " states no verdict for K=" + std::to_string(o.k));
  const std::string& expected = stated->second.text;
  const std::string& refusal = stated->second.refusal;

  WorkDir dir(o.keep);
  fs::path translation = dir.path / "out.c";
  int status = runProcess({o.quorvel, "--src", o.program, "-d", translation.string(), "--syntax", "cprover", "-k",
                           std::to_string(o.k)},
                          dir.path / "quorvel.out", dir.path / "quorvel.err");
  std::string got;
  std::string report;
  if (status == 1) {
    got = "REFUSED";
    report = readFile(dir.path / "quorvel.err");
    if (fs::exists(translation)) {
      got = "ERROR";
      report += "the refused translation wrote its destination\n";
    } else if (!refusal.empty()) {
      got = namesWords(report, o.program, refusal) ? expected : "REFUSED, by a message without \"" + refusal + "\"";
    }
  } else if (status != 0 || !fs::exists(translation)) {
    got = "ERROR";
    report = "quorvel ended with status " + std::to_string(status) + " and wrote no translation:\n" +
             readFile(dir.path / "quorvel.out") + readFile(dir.path / "quorvel.err");
  } else {
    Exploration e = explore(o, dir.path, translation);
    got = e.verdict;
    report = e.report;
  }
  std::cout << report;
  std::cout << fs::path(o.program).filename().string() << " at K=" << o.k << ": expected " << expected << ", got "
            << got << "\n";
  return got == expected ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parseOptions(argc, argv);
  return o.translated.empty() ? checkProgram(o) : checkTranslated(o);
}
