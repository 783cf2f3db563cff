// A public header of the lowest library.
#pragma once
