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
//--    Phase and phase prime variables, for each phase.
int phase_1 = 0;
int phase_2 = 0;
int phase_p_1 = 0;
int phase_p_2 = 0;
//--    Current "running" thread.
int running = 0;
//--    "progress": Force exploration progress.
_Bool progress = 1;
//--    "ret": Used to break out for a context switch from a (maybe nested) function call.
_Bool ret = 0;
//--    Program counters.
int pc_1 = 1;
int pc_2 = 1;
//--    Shared variables Instances: SV0, SV1, .. , SV(2*K+1).
int x_1_0 = 0;
int x_1_1 = 0;
int x_1_2 = 0;
int x_2_0 = 0;
int x_2_1 = 0;
int x_2_2 = 0;
//--    Thread variables instances: TV0 (own globals and entry locals).
int t1_r_1_0;
//--  Thread t1 global variables.
int t1_r;
//--  Thread t2 global variables.
//--  Shared Variables.
int x = 0;

//-- Another instrumentation variable: bNonDet used for non determinstic vars.
_Bool bNonDet;

int t1_inc(int retpc);

int t1_inc(int retpc)
{
  //-- Begin CS-block
  bNonDet = nondet_bool();
  if (!(ret) && (bNonDet==1)) {
    if ((phase_p_1 == phase_1) && (phase_1 < 1)) {
      if (phase_1 == 0) {
        x_1_1 = x;
      }
      phase_1 = phase_1 + 1;
      ret = 1;
    }
    if ((phase_p_1 < phase_1) && !(ret)) {
      if ((phase_p_1 == 0) && (x == x_1_1)) {
        phase_p_1 = 1;
        x = x_1_2;
      }
    }
  }
  //-- End CS-block
  if (!(ret)) {
    x = x + 1;
  }
  //-- Begin CS-block
  bNonDet = nondet_bool();
  if (!(ret) && (bNonDet==1)) {
    if ((phase_p_1 == phase_1) && (phase_1 < 1)) {
      if (phase_1 == 0) {
        x_1_1 = x;
      }
      phase_1 = phase_1 + 1;
      ret = 1;
    }
    if ((phase_p_1 < phase_1) && !(ret)) {
      if ((phase_p_1 == 0) && (x == x_1_1)) {
        phase_p_1 = 1;
        x = x_1_2;
      }
    }
  }
  //-- End CS-block
  
  //-- Update the program counter value.
  if (!(ret) && (retpc > 0)) {
    if (phase_p_1 == phase_1) {
      pc_1 = retpc;
    } else {
      assume(0);
    }
  }
  return x;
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
    bNonDet = nondet_bool();
    if (!(pc_2 == 2) && (bNonDet==1)) {
      running = 2;
    }
    
    //-- The proper thread statements:
    
    //-- Thread number 1 statements:
    if (!(pc_1 == 3) && (running == 1)) {
      bNonDet = nondet_bool();
      if ((pc_1 == 1) && (bNonDet==1)) {
        //-- Function call: save copy of shared variables
        if (phase_1 == 0) {
          x_1_0 = x;
          t1_r_1_0 = t1_r;
        }
        if (phase_1 == 1) {
          x_1_2 = x;
          x = x_1_0;
        }
        t1_r = t1_inc(2);
        progress = 1;
        //-- Post Function Call:
        if ((phase_1 <= 1) && !(ret)) {
          phase_p_1 = 0;
          phase_1 = 0;
        }
        if ((phase_1 <= 1) && (ret==1)) {
          ret = 0;
          phase_p_1 = 0;
          t1_r = t1_r_1_0;
          if (phase_1 == 1) {
            x = x_1_1;
          }
        }
      }
      bNonDet = nondet_bool();
      if ((pc_1 == 2) && (bNonDet==1)) {
        assert(t1_r > 0);
        pc_1 = 3;
        progress = 1;
      }
    }
    
    //-- Thread number 2 statements:
    if (!(pc_2 == 2) && (running == 2)) {
      bNonDet = nondet_bool();
      if ((pc_2 == 1) && (bNonDet==1)) {
        x = 0;
        pc_2 = 2;
        progress = 1;
      }
    }
    
  }
}
