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



void main()
{
  
  //-- Main Loop .. stops when no progress is made
  while ((progress==1)) {
    
    //-- Reset progress to none (false):
    progress = 0;
    
    
    //-- Context switch block:
    bNonDet = nondet_bool();
    if (!(pc_1 == 7) && (bNonDet==1)) {
      running = 1;
    }
    
    //-- The proper thread statements:
    
    //-- Thread number 1 statements:
    if (!(pc_1 == 7) && (running == 1)) {
      bNonDet = nondet_bool();
      if ((pc_1 == 1) && (bNonDet==1)) {
        bNonDet = nondet_bool();
        if ((bNonDet==1)) {
          pc_1 = 2;
        } else {
          pc_1 = 3;
        }
        progress = 1;
      }
      bNonDet = nondet_bool();
      if ((pc_1 == 3) && (bNonDet==1)) {
        x = 2;
        pc_1 = 4;
        progress = 1;
      }
      bNonDet = nondet_bool();
      if ((pc_1 == 2) && (bNonDet==1)) {
        x = 1;
        pc_1 = 4;
        progress = 1;
      }
      bNonDet = nondet_bool();
      if ((pc_1 == 4) && (bNonDet==1)) {
        bNonDet = nondet_bool();
        if ((x < 4) && (bNonDet==1)) {
          pc_1 = 5;
        } else {
          pc_1 = 6;
        }
        progress = 1;
      }
      bNonDet = nondet_bool();
      if ((pc_1 == 5) && (bNonDet==1)) {
        x = x + 1;
        pc_1 = 4;
        progress = 1;
      }
      bNonDet = nondet_bool();
      if ((pc_1 == 6) && (bNonDet==1)) {
        assert(x > 0);
        pc_1 = 7;
        progress = 1;
      }
    }
    
  }
}
