// A public header of the top library.
#pragma once
#include "low/L.h"
#include "mid/M.h"
