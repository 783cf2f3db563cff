/*
 * Defines a global object of the high layer's class from a test in the low layer's folder.
 */
#include "high/CHigh.h"
lib::CHigh sHigh;
