// A public header of the top library, by its name.
#include "high/H.h"
