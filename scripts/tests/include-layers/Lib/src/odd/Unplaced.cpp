#include "Lib/low/L.h"
