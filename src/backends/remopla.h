// The Remopla writer.
//
// Every printer appends to a Writer; the string-returning forms of the leaf
// operations exist for callers that want a small piece of text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/repr.h"
#include "backends/common.h"
#include "base/writer.h"

namespace quorvel::remopla {

// ---- Leaf operations -------------------------------------------------------

// n blanks; nothing for n <= 0.
void ind(Writer& out, std::int64_t n);
std::string ind(std::int64_t n);

std::string_view transBool(bool b);

// Writes what `print` writes, in parentheses when e is a Binary.
template <class Print>
void par(Writer& out, const Expr* e, Print&& print) {
  writers::parenthesized(out, e, print);
}
std::string par(const Expr* e, std::string_view text);

void transExpr(Writer& out, const Expr* e);
std::string transExpr(const Expr* e);

// Throws ProgramFailure for a VoidDecl, which has no Remopla text.
void transDecl(Writer& out, std::int64_t n, const Var* v);
std::string transDecl(std::int64_t n, const Var* v);

bool isDef(const Var* v);

// The assignment that gives a variable its initial value; nothing for a
// declaration without one.
void initDecl(Writer& out, std::int64_t n, const Var* v);
std::string initDecl(std::int64_t n, const Var* v);

struct ProcInfo {
  std::string_view type;
  std::string_view name;
  Vars params;
};
ProcInfo procinfo(const Proc* p);

// "module <type> <name>(<params>);"
void procdecl(Writer& out, const ProcInfo& info);
std::string procdecl(const ProcInfo& info);

bool nonDetExpr(const Expr* e);
// Whether the statement's own expression needs a Boolean draw; nested
// statement lists are not looked at.
bool nonDetStmt(const Stmt* s);

std::string_view moduleNonDet();
std::string_view moduleNonDetInt();

// ---- Statements, procedures, file ------------------------------------------

// The statement at indentation n, with its draw line when it needs one.
// Throws ProgramFailure for a GotoErrStmt.
void transStmt(Writer& out, std::int64_t n, const Stmt* s);
// The statement without the draw line above it; a loop whose condition
// draws still draws again at the end of each round.
void transStmtBare(Writer& out, std::int64_t n, const Stmt* s);

// One module; the initial values of the globals go into the procedure
// named `entry`.
void transProc(Writer& out, std::string_view entry, Vars globals, const Proc* p);

// Writes the whole Remopla file for a sequential program. Throws
// ProgramFailure, before writing anything, when the program holds a
// GotoErrStmt or a VoidDecl.
void transProg(Writer& out, std::int64_t width, const Program* program,
               writers::Statements statements = writers::Statements::Unknown);

}  // namespace quorvel::remopla
