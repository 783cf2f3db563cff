#pragma once
#include "lib/Through.h"
