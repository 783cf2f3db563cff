#include "lib/Inner.h"
