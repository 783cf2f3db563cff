#include "../lib/src/news/News.h"
