#include "lib/Inner.h"
#include "lib/Used.h"
