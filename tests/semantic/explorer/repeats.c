/* expect: SAFE
   In the shape of a translation. Every run loops for ever, but its states
   repeat, so merging ends every run; the runs that an assumption ends and the
   integer draws, which never exceed 2, keep the assertions true. */

//-- Global Variables
//--  Comment lines and empty lines are skipped.

int x = 0;

//-- Another instrumentation variable: bNonDet used for non determinstic vars.
_Bool bNonDet;

void assume(_Bool bVal) {
  if (!bVal) {
    exit(1);
  } else {
    return;
  }
}

void main()
{
  int v = 0;
  while (1) {
    bNonDet = nondet_bool();
    if ((bNonDet==1)) {
      x = 1 - x;
    }
    v = nondet_int();
    assert(v < 3);
    assume(v != 1);
    assert(v != 1);
  }
}
