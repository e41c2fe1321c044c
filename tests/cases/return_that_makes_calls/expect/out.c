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
int phase_p_1 = 0;
//--    Current "running" thread.
int running = 0;
//--    "progress": Force exploration progress.
_Bool progress = 1;
//--    "ret": Used to break out for a context switch from a (maybe nested) function call.
_Bool ret = 0;
//--    Program counters.
int pc_1 = 1;
//--    Shared variables Instances: SV0, SV1, .. , SV(2*K+1).
int x_1_0 = 0;
int x_1_1 = 0;
int x_1_2 = 0;
//--  Thread t1 global variables.
//--  Shared Variables.
int x = 0;

//-- Another instrumentation variable: bNonDet used for non determinstic vars.
_Bool bNonDet;

int t1_twice(int retpc);
int t1_get(int retpc);
_Bool t1_pos(int retpc);

int t1_twice(int retpc)
{
  int retval;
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
    retval = t1_get(0) + t1_get(0);
  }
  
  //-- Update the program counter value.
  if (!(ret) && (retpc > 0)) {
    if (phase_p_1 == phase_1) {
      pc_1 = retpc;
    } else {
      assume(0);
    }
  }
  return retval;
}

int t1_get(int retpc)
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

_Bool t1_pos(int retpc)
{
  _Bool retval;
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
    if (x > 0) {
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
        retval = t1_get(0) > 1;
      }
      
      //-- Update the program counter value.
      if (!(ret) && (retpc > 0)) {
        if (phase_p_1 == phase_1) {
          pc_1 = retpc;
        } else {
          assume(0);
        }
      }
      return retval;
    }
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
  return 0;
}

void main()
{
  
  //-- Main Loop .. stops when no progress is made
  while ((progress==1)) {
    
    //-- Reset progress to none (false):
    progress = 0;
    
    
    //-- Context switch block:
    bNonDet = nondet_bool();
    if (!(pc_1 == 2) && (bNonDet==1)) {
      running = 1;
    }
    
    //-- The proper thread statements:
    
    //-- Thread number 1 statements:
    if (!(pc_1 == 2) && (running == 1)) {
      bNonDet = nondet_bool();
      if ((pc_1 == 1) && (bNonDet==1)) {
        //-- Function call: save copy of shared variables
        if (phase_1 == 0) {
          x_1_0 = x;
        }
        if (phase_1 == 1) {
          x_1_2 = x;
          x = x_1_0;
        }
        x = t1_twice(2);
        progress = 1;
        //-- Post Function Call:
        if ((phase_1 <= 1) && !(ret)) {
          phase_p_1 = 0;
          phase_1 = 0;
        }
        if ((phase_1 <= 1) && (ret==1)) {
          ret = 0;
          phase_p_1 = 0;
          if (phase_1 == 1) {
            x = x_1_1;
          }
        }
      }
    }
    
  }
}
