/* expect: INCOMPLETE
   In the shape of a translation. One run spins without choosing; the time
   limit stops it and the verdict cannot be SAFE. */

//-- Global Variables

//-- Another instrumentation variable: bNonDet used for non determinstic vars.
_Bool bNonDet;

void main()
{
  bNonDet = nondet_bool();
  while ((bNonDet==1)) {
  }
}
