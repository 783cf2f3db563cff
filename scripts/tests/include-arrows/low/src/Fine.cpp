// Includes of its own library, beside it and of the system: all pass.
#include "Near.h"
#include "low/L.h"

#include <vector>
