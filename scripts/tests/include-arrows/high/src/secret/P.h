// A private header of the top library.
#pragma once
