#include "News.h"
