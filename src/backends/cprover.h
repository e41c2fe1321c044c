// The C writer for CPROVER model checkers.
//
// Every printer appends to a Writer; the string-returning forms of the leaf
// operations exist for callers that want a small piece of text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/repr.h"
#include "backends/common.h"
#include "base/writer.h"

namespace quorvel::cprover {

// ---- Leaf operations -------------------------------------------------------

std::string_view transBoolCP(bool b);

// n blanks; nothing for n <= 0.
void indCP(Writer& out, std::int64_t n);
std::string indCP(std::int64_t n);

// Writes what `print` writes, in parentheses when e is a Binary.
template <class Print>
void parCP(Writer& out, const Expr* e, Print&& print) {
  writers::parenthesized(out, e, print);
}
std::string parCP(const Expr* e, std::string_view text);

bool nonDetExprCP(const Expr* e);
// Whether the statement's own expression needs a Boolean draw; nested
// statement lists are not looked at.
bool nonDetStmtCP(const Stmt* s);

void transExprCP(Writer& out, const Expr* e);
std::string transExprCP(const Expr* e);

// An expression in a test position: a bare variable is compared with 1.
void transCondCP(Writer& out, const Expr* e);
std::string transCondCP(const Expr* e);

void transDeclCP(Writer& out, std::int64_t n, const Var* v);
std::string transDeclCP(std::int64_t n, const Var* v);

std::string_view moduleNonDetCP();
std::string_view moduleAssumeCP();

struct MainSplitCP {
  const Proc* main;
  std::vector<const Proc*> others;  // in their given order
};
// Throws ProgramFailure unless exactly one procedure is named "main".
MainSplitCP isolateMainCP(Procs procs);

bool hasNameCP(std::string_view name, const Proc* p);

// ---- Statements, procedures, file ------------------------------------------

// The statement at indentation n, with its draw line when it needs one.
// Throws ProgramFailure for a GotoErrStmt.
void transStmtCP(Writer& out, std::int64_t n, const Stmt* s);
// The statement without the draw line above it; a loop whose condition
// draws still draws again at the end of each round.
void transStmtBareCP(Writer& out, std::int64_t n, const Stmt* s);

// One C function, without a line break after its closing brace.
void transProcCP(Writer& out, const Proc* p);

// Writes the whole C file for a sequential program. Throws ProgramFailure,
// before writing anything, when the program holds a GotoErrStmt or does not
// have exactly one procedure named "main".
void transProgCP(Writer& out, const Program* program, writers::Statements statements = writers::Statements::Unknown);

}  // namespace quorvel::cprover
