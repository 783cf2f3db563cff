#include "low/sub/B.h"
#include "low/A.h"
