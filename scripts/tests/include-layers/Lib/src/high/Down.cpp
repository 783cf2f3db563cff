#include "Lib/low/L.h"
#include "low/Near.h"
#include <Lib/high/H.h>
