#pragma once
#include "Lib/low/L.h"
