/* expect: UNSAFE
   In the shape of a translation. The assertion fails only when the three
   draws of the loop are 1, 0, 1 and the integer draw in the procedure is -1,
   the low end of its range: the search has to backtrack through the marked
   draws of main and a draw outside it. */

//-- Global Variables
int seen = 0;
_Bool done = 0;

//-- Another instrumentation variable: bNonDet used for non determinstic vars.
_Bool bNonDet;

int pick()
{
  return nondet_int();
}

void main()
{
  int round = 0;
  while (!(done)) {
    bNonDet = nondet_bool();
    if (round < 3) {
      seen = (seen * 2) + bNonDet;
      round = round + 1;
    } else {
      done = 1;
    }
  }
  if (seen == 5) {
    assert(pick() != -1);
  }
}
