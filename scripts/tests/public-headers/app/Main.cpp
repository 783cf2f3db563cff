#include "lib/Used.h"
