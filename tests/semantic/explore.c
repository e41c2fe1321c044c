/* Explores every sequence of choices of a translated program, depth first,
   and reports whether an assertion can fail.

   Each run calls the program's main afresh, with every watched variable put
   back to its value at the start of the first run. A run replays the choices
   of the previous run up to the one being changed, takes the first option at
   every later choice point, and records each choice with its number of
   options; the search then backtracks to the last choice that has an option
   left. A failing assertion ends the search (UNSAFE, with its choices); the
   exit of a failed assumption ends the run; a run that needs more choices
   than the budget is cut, and one that spins without choosing for longer than
   the time limit is stopped. A run leaves the program by a long jump.

   At the marked draws of the translated main (qv_point) nothing is pending
   but main itself, so the place and the watched variables (every global and
   every local of main) are the whole state. A run that reaches a state
   already explored from a depth no greater than its own is merged: it stops
   there, since everything that can follow was or will be explored from the
   earlier visit. */
#define _GNU_SOURCE
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

void qv_program_main(void);

enum Outcome {
  ENDED,     /* main returned */
  PRUNED,    /* an assumption failed: exit(1) */
  MERGED,    /* reached an explored state */
  CUT,       /* the choice budget ran out */
  HUNG,      /* spun without choosing */
  FAILED,    /* an assertion failed */
  EXITED,    /* exit with a status other than 1: not generated code */
  DIVERGED,  /* the replay met a different choice point or state size */
  CRASHED,   /* a fault signal */
  OUTCOMES
};

static const char* const outcome_names[OUTCOMES] = {"ended",  "pruned",   "merged",  "cut",    "hung",
                                                     "failed", "exited", "diverged", "crashed"};

static int budget = 4000;
static int int_low = -1;
static int int_high = 2;
static int time_limit_ms = 100;
static int merging = 1;

static sigjmp_buf run_end;
static volatile sig_atomic_t run_number;
static volatile sig_atomic_t length; /* choices made by this run */
static volatile sig_atomic_t in_program; /* the tick may stop only the program's own code */
static int prefix;                   /* choices replayed from the previous run */
static int* choice;                  /* option taken at each choice point */
static int* options;                 /* number of options there */
static int failed_line;
static int exit_status;
static int fault_signal;

static void* resize(void* p, size_t size) {
  p = realloc(p, size);
  if (!p) {
    fprintf(stderr, "explore: out of memory\n");
    exit(3);
  }
  return p;
}

static void* allocate(size_t size) { return memset(resize(NULL, size), 0, size); }

static _Noreturn void finish(int outcome) { siglongjmp(run_end, outcome + 1); }

static int choose(int count) {
  int at = length;
  if (at < prefix) {
    /* 0 options: a choice given to --replay, taken wherever it falls. */
    if ((options[at] != count && options[at] != 0) || choice[at] >= count) finish(DIVERGED);
    options[at] = count;
    length = at + 1;
    return choice[at];
  }
  if (at >= budget) finish(CUT);
  choice[at] = 0;
  options[at] = count;
  length = at + 1;
  return 0;
}

_Bool nondet_bool(void) { return choose(2) == 1; }

int nondet_int(void) { return int_low + choose(int_high - int_low + 1); }

void qv_assert(int holds, int line) {
  if (holds) return;
  failed_line = line;
  finish(FAILED);
}

_Noreturn void qv_exit(int status) {
  exit_status = status;
  finish(status == 1 ? PRUNED : EXITED);
}

/* Watched variables, in the order main registers them at its start. Their
   bytes at the first registration are the start of every run: later runs
   put them back as they register, main's locals at the same addresses since
   every run enters main from the same place. */
struct Watch {
  unsigned char* at;
  unsigned long size;
  unsigned char* start;
  _Bool in_state;
};
static struct Watch* watches;
static int watch_count;
static int watch_next;
static int first_run = 1;
static int key_size = (int)sizeof(int);

void qv_watch(void* variable, unsigned long size, _Bool part_of_state) {
  if (!first_run) {
    struct Watch* w = &watches[watch_next++];
    if (watch_next > watch_count || w->at != variable || w->size != size) finish(DIVERGED);
    memcpy(variable, w->start, size);
    return;
  }
  watches = resize(watches, sizeof *watches * (size_t)(watch_count + 1));
  struct Watch* w = &watches[watch_count++];
  w->at = variable;
  w->size = size;
  w->start = memcpy(allocate(size), variable, size);
  w->in_state = part_of_state;
  if (part_of_state) key_size += (int)size;
}

/* The table of explored states: open addressing over records of the key's
   hash, the depth and the key (place and watched bytes). */
static unsigned char* records;
static size_t record_count;
static size_t record_capacity;
static uint32_t* slots; /* record index + 1; 0 for a free slot */
static size_t slot_count;
static unsigned char* key;

static uint64_t fnv1a(const unsigned char* bytes, int size) {
  uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

enum { HASH_AT = 0, DEPTH_AT = sizeof(uint64_t), KEY_AT = DEPTH_AT + sizeof(int) };

static size_t record_size(void) { return KEY_AT + (size_t)key_size; }

static void grow_slots(void) {
  size_t count = slot_count ? 2 * slot_count : 1u << 16;
  uint32_t* fresh = allocate(sizeof *fresh * count);
  for (size_t r = 0; r < record_count; ++r) {
    uint64_t h;
    memcpy(&h, records + r * record_size() + HASH_AT, sizeof h);
    size_t i = h & (count - 1);
    while (fresh[i]) i = (i + 1) & (count - 1);
    fresh[i] = (uint32_t)(r + 1);
  }
  free(slots);
  slots = fresh;
  slot_count = count;
}

/* Whether the state at this place was explored from a depth no greater than
   this one; records it otherwise. */
static int explored(int place, int depth) {
  if (!key) key = allocate((size_t)key_size);
  memcpy(key, &place, sizeof place);
  unsigned char* at = key + sizeof place;
  for (const struct Watch* w = watches; w < watches + watch_count; ++w) {
    if (!w->in_state) continue;
    memcpy(at, w->at, w->size);
    at += w->size;
  }
  if (2 * (record_count + 1) > slot_count) grow_slots();

  uint64_t h = fnv1a(key, key_size);
  for (size_t i = h & (slot_count - 1);; i = (i + 1) & (slot_count - 1)) {
    if (slots[i] == 0) {
      if (record_count == record_capacity) {
        record_capacity = record_capacity ? 2 * record_capacity : 1u << 12;
        records = resize(records, record_size() * record_capacity);
      }
      unsigned char* rec = records + record_count * record_size();
      memcpy(rec + HASH_AT, &h, sizeof h);
      memcpy(rec + DEPTH_AT, &depth, sizeof depth);
      memcpy(rec + KEY_AT, key, (size_t)key_size);
      slots[i] = (uint32_t)++record_count;
      return 0;
    }
    unsigned char* rec = records + (slots[i] - 1) * record_size();
    if (memcmp(rec + HASH_AT, &h, sizeof h) != 0 || memcmp(rec + KEY_AT, key, (size_t)key_size) != 0) continue;
    int first;
    memcpy(&first, rec + DEPTH_AT, sizeof first);
    if (first <= depth) return 1;
    memcpy(rec + DEPTH_AT, &depth, sizeof depth);
    return 0;
  }
}

_Bool qv_point(int place) {
  in_program = 0;
  int merged = merging && length >= prefix && explored(place, length);
  in_program = 1;
  if (merged) finish(MERGED);
  return nondet_bool();
}

/* The time limit: a tick that finds the same run at the same choice as the
   ticks before it for longer than the limit stops the run. */
static void on_tick(int signal_number) {
  static int seen_run = -1;
  static int seen_length = -1;
  static int still;
  (void)signal_number;
  if (!in_program || run_number != seen_run || length != seen_length) {
    seen_run = run_number;
    seen_length = length;
    still = 0;
  } else if (++still * 10 >= time_limit_ms) {
    still = 0;
    finish(HUNG);
  }
}

static void on_fault(int signal_number) {
  fault_signal = signal_number;
  finish(CRASHED);
}

static void install(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = SA_NODEFER; /* left by a long jump, so never unblocked */
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, NULL);
}

static int one_run(void) {
  length = 0;
  watch_next = 0;
  int outcome = sigsetjmp(run_end, 0);
  if (outcome == 0) {
    in_program = 1;
    qv_program_main();
    outcome = ENDED + 1;
  }
  in_program = 0;
  first_run = 0;
  ++run_number;
  return outcome - 1;
}

static void print_choices(void) {
  printf("choices:");
  if (length > 0) putchar(' ');
  for (int i = 0; i < length; ++i) putchar('0' + choice[i]);
  putchar('\n');
}

static int parse_int(const char* text, int* value) {
  char* end;
  long v = strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -1000000000L || v > 1000000000L) return 0;
  *value = (int)v;
  return 1;
}

static _Noreturn void usage(void) {
  fprintf(stderr,
          "usage: explore [--budget CHOICES] [--ints LOW..HIGH] [--time-limit MS] [--replay DIGITS]\n"
          "  --budget      choices one run may make before it is cut (default 4000)\n"
          "  --ints        the values of nondet_int, at most ten (default -1..2)\n"
          "  --time-limit  milliseconds one run may spin without choosing (default 100)\n"
          "  --replay      make one run with these choices, one digit each, then the first options\n");
  exit(3);
}

int main(int argc, char** argv) {
  const char* replay = NULL;
  for (int i = 1; i < argc; ++i) {
    const char* flag = argv[i];
    if (i + 1 == argc) usage();
    const char* value = argv[++i];
    if (strcmp(flag, "--budget") == 0) {
      if (!parse_int(value, &budget) || budget < 1) usage();
    } else if (strcmp(flag, "--time-limit") == 0) {
      if (!parse_int(value, &time_limit_ms) || time_limit_ms < 1) usage();
    } else if (strcmp(flag, "--ints") == 0) {
      char low[32];
      const char* dots = strstr(value, "..");
      if (!dots || dots - value >= (long)sizeof low) usage();
      memcpy(low, value, (size_t)(dots - value));
      low[dots - value] = '\0';
      if (!parse_int(low, &int_low) || !parse_int(dots + 2, &int_high)) usage();
      if (int_high < int_low || int_high - int_low > 9) usage();
    } else if (strcmp(flag, "--replay") == 0) {
      replay = value;
    } else {
      usage();
    }
  }
  choice = allocate(sizeof(int) * (size_t)budget);
  options = allocate(sizeof(int) * (size_t)budget);

  install(SIGVTALRM, on_tick);
  install(SIGSEGV, on_fault);
  install(SIGBUS, on_fault);
  install(SIGFPE, on_fault);
  install(SIGILL, on_fault);
  struct itimerval tick = {{0, 10000}, {0, 10000}};
  setitimer(ITIMER_VIRTUAL, &tick, NULL);

  long count[OUTCOMES] = {0};
  long runs = 0;
  int outcome;
  if (replay) {
    merging = 0;
    prefix = (int)strlen(replay);
    if (prefix > budget) usage();
    for (int i = 0; i < prefix; ++i) {
      if (replay[i] < '0' || replay[i] > '9') usage();
      choice[i] = replay[i] - '0';
    }
    outcome = one_run();
    ++runs;
    ++count[outcome];
  } else {
    for (;;) {
      outcome = one_run();
      ++runs;
      ++count[outcome];
      if (outcome != ENDED && outcome != PRUNED && outcome != MERGED && outcome != CUT && outcome != HUNG) break;
      int i = length - 1;
      while (i >= 0 && choice[i] + 1 >= options[i]) --i;
      if (i < 0) break;
      ++choice[i];
      prefix = i + 1;
    }
  }

  int status = 0;
  if (outcome == FAILED) {
    printf("UNSAFE: the assertion at line %d of the translation fails\n", failed_line);
    print_choices();
  } else if (outcome != ENDED && outcome != PRUNED && outcome != MERGED && outcome != CUT && outcome != HUNG) {
    printf("ERROR: a run %s", outcome_names[outcome]);
    if (outcome == CRASHED) printf(" with signal %d (%s)", fault_signal, strsignal(fault_signal));
    if (outcome == EXITED) printf(" with status %d", exit_status);
    printf("\n");
    print_choices();
    status = 3;
  } else if (replay) {
    printf("%s\n", outcome_names[outcome]);
    print_choices();
  } else if (count[CUT] + count[HUNG] == 0) {
    printf("SAFE\n");
  } else {
    printf("INCOMPLETE: no assertion failed, but runs were cut: %ld at the budget of %d choices, %ld after spinning "
           "for %d ms\n",
           count[CUT], budget, count[HUNG], time_limit_ms);
  }
  printf("runs: %ld (%ld ended, %ld pruned by an assumption, %ld merged, %ld cut, %ld hung); states: %zu\n", runs,
         count[ENDED], count[PRUNED], count[MERGED], count[CUT], count[HUNG], record_count);
  return status;
}
