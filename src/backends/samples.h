// Outside the run: small sample values of the program model, handy in tests
// and when trying the Remopla writer by hand. Nothing in a run uses them.
#pragma once

#include "model/repr.h"

namespace quorvel::samples {

// x := 5
const Stmt* a();
// if ((r1 == 0)) { z := (z + 1) }
const Stmt* i();
// ((a + b) && (c || (d < e)))
const Expr* e();
// func(e, e)
const Expr* f();
// while (e) { i }
const Stmt* w();
// void inc(int x, int y) with locals r1, r2 and the body a; i; a; i; a
const Proc* p();
// A procedure that holds large blocks many times over, at several
// indentations, with and without a draw line above them, each inside
// another and inside a loop whose condition draws. With `shared`, every
// occurrence of a block is the same node, as the sequentialization builds
// them; otherwise each is built afresh.
const Proc* repeatedBlocks(bool shared);
// pr2 with more draws: both if conditions are ?, and thread1 starts with
// x := e and sets b := ? in its branch.
const ConcProgram* pr1();
// Two threads that each set one of x and y, read the other and count into
// z; thread1's if condition also draws a Boolean.
const ConcProgram* pr2();
// The first block (thread1) of pr2.
const Program* pr3();

}  // namespace quorvel::samples
