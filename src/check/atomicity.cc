#include "check/atomicity.h"
