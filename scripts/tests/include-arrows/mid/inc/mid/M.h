// The middle library over the low one passes; over the top one fails.
#include "low/L.h"
#include <high/H.h>
