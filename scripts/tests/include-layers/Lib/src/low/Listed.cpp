#include "Lib/high/H.h"
#include "Near.h"
