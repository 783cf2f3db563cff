#pragma once
#include "low/sub/B.h"
