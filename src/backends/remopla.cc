#include "backends/remopla.h"
