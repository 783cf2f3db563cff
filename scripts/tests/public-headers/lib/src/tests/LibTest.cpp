#include "news/News.h"
