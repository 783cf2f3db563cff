#include "lib/Inner.h"
#include "lib/Used.h"
#include "news/News.h"
