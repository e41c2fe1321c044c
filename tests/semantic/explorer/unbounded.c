/* expect: INCOMPLETE
   In the shape of a translation. The counter makes every state new, so runs
   are cut at the choice budget and the verdict cannot be SAFE. */

//-- Global Variables
int count = 0;

//-- Another instrumentation variable: bNonDet used for non determinstic vars.
_Bool bNonDet;

void main()
{
  while (1) {
    bNonDet = nondet_bool();
    count = count + 1;
  }
}
