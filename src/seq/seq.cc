#include "seq/seq.h"
