#include "backends/cprover.h"
