/* Forced into a translated C file before its first line: what a CPROVER
   checker supplies to it, routed to the explorer of explore.c. */
#ifndef QUORVEL_SEMANTIC_CHECKER_H
#define QUORVEL_SEMANTIC_CHECKER_H

/* The translated program's main becomes one run of the explorer. */
#define main qv_program_main

/* A checker knows the assertion and the exit of an assumption. */
#define assert(c) qv_assert((c) != 0, __LINE__)
#define exit(status) qv_exit(status)

/* The type word of a procedure declared "bool" in the source. */
typedef _Bool bool;

_Bool nondet_bool(void);
int nondet_int(void);
void qv_assert(int holds, int line);
_Noreturn void qv_exit(int status);

/* Marks in the translated main (see verdict.cc): the variables that make
   up a run's state and the draws where it is complete. */
void qv_watch(void* variable, unsigned long size, _Bool part_of_state);
_Bool qv_point(int place);

#endif
