#include "high/Private.h"
#include <Lib/high/H.h>
