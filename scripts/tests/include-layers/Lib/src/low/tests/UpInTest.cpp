#include "Lib/high/H.h"
