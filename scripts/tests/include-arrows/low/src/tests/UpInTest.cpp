// A private header only the top library has.
#include "secret/P.h"
