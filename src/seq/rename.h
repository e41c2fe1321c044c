// Thread renaming: gives each thread's procedures and variables names that
// cannot meet those of another thread, and adds the return-pc parameter.
#pragma once

#include <string_view>
#include <utility>

#include "model/repr.h"
#include "seq/names.h"

namespace quorvel {

// "<p>_<n>"
std::string_view pre(std::string_view p, std::string_view n);
bool hasName(std::string_view n, const Proc* proc);

// Every called procedure's name prefixed with p, also inside call arguments.
const Expr* prependCallExpr(std::string_view p, const Expr* e);
const Stmt* prependCallStmt(std::string_view p, const Stmt* s);
// Calls prefixed and "int retpc" appended to the parameters; a "void" in the
// parameter list is dropped, so "f(void)" becomes "f(int retpc)".
const Proc* prependCallProc(std::string_view p, const Proc* proc);
// The block with its entry name, calls and parameter lists extended.
const Program* prependCallProg(const Program* block);

// The declaration with its name prefixed; "int retpc" and declarations
// without a name are left as they are.
const Var* prependVar(std::string_view p, const Var* d);
// Every use and assignment target whose name is in `names` prefixed with p.
const Expr* prependVarExpr(std::string_view p, const Names& names, const Expr* e);
const Stmt* prependVarStmt(std::string_view p, const Names& names, const Stmt* s);

// Parameters and locals, and their uses, prefixed with the procedure's name.
const Proc* renameProcVars(const Proc* proc);
// The procedure's name and locals prefixed with T, and the uses of its locals
// and of the names declared in `decls` prefixed with T.
const Proc* prependProgName(std::string_view t, Vars decls, const Proc* proc);
const Program* renameProgVars(const Program* block);

// (entry procedure, other procedures in order). Throws ProgramFailure when
// the block has no procedure, or more than one, named like its entry.
std::pair<const Proc*, Procs> isolateMain(const Program* block);

}  // namespace quorvel
