/*-----Translation of program:Name-----*/

//-- Boolean non deterministic function definition.
_Bool nondet_bool(void);
int nondet_int(void);

//-- Assume function.
void assume(_Bool bVal) {
  if (!bVal) {
    exit(1);
  } else {
    return;
  }
}

//-- Global Variables
//--  Instrumentation variables.
//--    Current "running" thread.
int running = 0;
//--    "progress": Force exploration progress.
_Bool progress = 1;
//--    Program counters.
int pc_1 = 1;
//--  Thread t1 global variables.
//--  Shared Variables.
int x = 0;

//-- Another instrumentation variable: bNonDet used for non determinstic vars.
_Bool bNonDet;

void t1_f(int retpc);

void t1_f(int retpc)
{
  bNonDet = nondet_bool();
  while ((x < 3) || (bNonDet==1)) {
    x = x + 2;
    bNonDet = nondet_bool();
  }
  
  //-- Update the program counter value.
  if (retpc > 0) {
    pc_1 = retpc;
  }
}

void main()
{
  
  //-- Main Loop .. stops when no progress is made
  while ((progress==1)) {
    
    //-- Reset progress to none (false):
    progress = 0;
    
    
    //-- Context switch block:
    bNonDet = nondet_bool();
    if (!(pc_1 == 3) && (bNonDet==1)) {
      running = 1;
    }
    
    //-- The proper thread statements:
    
    //-- Thread number 1 statements:
    if (!(pc_1 == 3) && (running == 1)) {
      bNonDet = nondet_bool();
      if ((pc_1 == 1) && (bNonDet==1)) {
        bNonDet = nondet_bool();
        while ((bNonDet==1)) {
          x = x + 1;
          bNonDet = nondet_bool();
        }
        pc_1 = 2;
        progress = 1;
      }
      bNonDet = nondet_bool();
      if ((pc_1 == 2) && (bNonDet==1)) {
        t1_f(3);
        progress = 1;
      }
    }
    
  }
}
